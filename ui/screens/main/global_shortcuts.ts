/**
 * The main window's own keys; the job view and the editor add theirs while they are shown. Each of
 * them opens a dialog, so none of them acts while a modal dialog is open: the keyboard never puts a
 * second one over the first.
 */
import type { Shortcut } from '../../core/shortcuts';
import { openDialogCount } from '../../core/widgets/dialog_stack';
import { openSettings } from '../../core/window_store';
import { addFiles, openTranscript } from './actions';
import { openExportAll } from './export_all';

function unlessDialogOpen(run: () => void): () => void {
  return () => {
    if (openDialogCount() === 0) run();
  };
}

export const GLOBAL_SHORTCUTS: readonly Shortcut[] = Object.freeze([
  { key: 'o', run: unlessDialogOpen(() => void addFiles()) },
  { key: 'o', shift: true, run: unlessDialogOpen(() => void openTranscript()) },
  { key: ',', run: unlessDialogOpen(() => openSettings('general')) },
  { key: 'e', shift: true, run: unlessDialogOpen(openExportAll) },
]);

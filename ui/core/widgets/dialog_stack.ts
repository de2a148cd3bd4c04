/**
 * The modal dialogs on screen, in the order they opened: the last one is on top. Only the top one
 * answers Escape and holds Tab, and keys that would open another dialog ask here first, so that
 * the keyboard never opens a second modal over the first.
 */

export interface OpenDialog {
  panel: HTMLElement;
  /** What had the focus before the dialog opened; it gets it back when the dialog closes. */
  opener: HTMLElement | null;
  /** Key presses anywhere in the window, while the dialog is on top. */
  onKey(event: KeyboardEvent): void;
}

const open: OpenDialog[] = [];
/** The dialog that closed last: one opened from inside it (in the same moment) takes over its opener. */
let lastClosed: OpenDialog | null = null;

/** One listener for all dialogs, ahead of every other: a key reaches the top dialog alone. */
function routeKey(event: KeyboardEvent): void {
  open[open.length - 1]?.onKey(event);
}

/** Puts the dialog on top; returns the function that takes it off again. */
export function pushDialog(dialog: OpenDialog): () => void {
  // "Manage clouds" closes the export dialog and opens the settings: closed, the settings give the
  // focus back to what opened the export dialog, not to a link that has gone with it.
  if (lastClosed && dialog.opener && lastClosed.panel.contains(dialog.opener)) dialog.opener = lastClosed.opener;
  if (open.length === 0) window.addEventListener('keydown', routeKey, true);
  open.push(dialog);
  return () => removeDialog(dialog);
}

/**
 * Takes the dialog off the stack and gives the focus back where it belongs. A dialog closing under
 * another one leaves the focus in the one on top, and the dialogs it opened return the focus to
 * its own opener instead of into a panel that is gone.
 */
function removeDialog(dialog: OpenDialog): void {
  const index = open.indexOf(dialog);
  if (index < 0) return;
  const wasTop = index === open.length - 1;
  open.splice(index, 1);
  lastClosed = dialog;
  if (open.length === 0) window.removeEventListener('keydown', routeKey, true);
  for (const above of open.slice(index)) {
    if (above.opener && dialog.panel.contains(above.opener)) above.opener = dialog.opener;
  }
  if (wasTop && focusIsLostOrIn(dialog.panel)) dialog.opener?.focus?.();
}

function focusIsLostOrIn(panel: HTMLElement): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || panel.contains(active);
}

/** How many modal dialogs are open. */
export function openDialogCount(): number {
  return open.length;
}

/** The place of the dialog in the stack, from 0 at the bottom; its backdrop is drawn over those below. */
export function dialogDepth(panel: HTMLElement): number {
  return open.findIndex((dialog) => dialog.panel === panel);
}

import { RotateCcw, TriangleAlert } from 'lucide-react';
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useTranslate } from '../../core/use_translate';
import { Dialog } from '../../core/widgets/Dialog';
import { flushRecoveryCopies } from '../main/unsaved_work';
import './ScreenBoundary.css';

export interface ScreenBoundaryProps {
  children: ReactNode;
  /** For a dialog: its title, so that what failed still shows as that dialog and can be closed. */
  dialogTitle?: string;
  /** Closes the failed dialog. */
  onClose?: () => void;
}

interface State {
  error: Error | null;
}

/**
 * Keeps a failure in one part of the window to that part: instead of a blank window it says what
 * failed and offers to draw the part again. The jobs live in their stores, untouched; the recovery
 * copies of unsaved transcripts are written at once, in case the user closes the window now.
 */
export class ScreenBoundary extends Component<ScreenBoundaryProps, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('a part of the window failed', error, info.componentStack);
    flushRecoveryCopies().catch((failure: unknown) => console.warn('recovery copies', failure));
  }

  private readonly reload = () => this.setState({ error: null });

  /** The failed dialog goes; what it stood for is drawn afresh (most often: nothing, since it closed). */
  private readonly close = () => {
    this.props.onClose?.();
    this.reload();
  };

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    const { dialogTitle } = this.props;
    const failure = <ScreenFailure message={error.message} onReload={this.reload} />;
    return dialogTitle === undefined ? (
      failure
    ) : (
      <Dialog title={dialogTitle} onClose={this.close}>
        {failure}
      </Dialog>
    );
  }
}

function ScreenFailure({ message, onReload }: { message: string; onReload: () => void }) {
  const t = useTranslate();
  return (
    <div className="screen-failure" role="alert">
      <TriangleAlert className="screen-failure-icon" size={22} aria-hidden="true" />
      <div className="screen-failure-text">
        <p className="screen-failure-title">{t('err.screen')}</p>
        {message && (
          <p className="screen-failure-message" dir="auto">
            {message}
          </p>
        )}
        <p>{t('err.screenKept')}</p>
        <button type="button" className="btn btn-small" onClick={onReload}>
          <RotateCcw size={14} aria-hidden="true" />
          {t('err.screenReload')}
        </button>
      </div>
    </div>
  );
}

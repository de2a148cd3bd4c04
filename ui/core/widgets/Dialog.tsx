import { X } from 'lucide-react';
import { useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslate } from '../use_translate';
import { dialogDepth, pushDialog } from './dialog_stack';
import './Dialog.css';

export interface DialogProps {
  title: ReactNode;
  /** Without it the dialog has no close button and ignores Escape and clicks on the backdrop. */
  onClose?: () => void;
  children: ReactNode;
  /** Buttons, aligned to the end. */
  footer?: ReactNode;
  /** 820 px instead of 520 px. */
  wide?: boolean;
  className?: string;
  /** Replaces the plain header (the consent dialog's warning band); it must hold the title. */
  header?: ReactNode;
}

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Backdrops start here; each dialog opened over another is drawn one step higher. */
const BASE_LAYER = 50;

/**
 * The generic modal dialog: a backdrop centring a panel with a header, a scrolling body and an
 * optional footer. Focus moves into it, stays inside while it is open and returns to whatever had
 * it before. Dialogs stack: only the one on top answers Escape and holds Tab.
 */
export function Dialog({ title, onClose, children, footer, wide, className, header }: DialogProps) {
  const t = useTranslate();
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Read while rendering: a child's autoFocus moves focus before any effect of this dialog runs.
  const [opener] = useState(() => document.activeElement as HTMLElement | null);

  const backdrop = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const current = panel.current;
    if (!current) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        if (closeRef.current) {
          event.preventDefault();
          event.stopPropagation();
          closeRef.current();
        }
      } else if (event.key === 'Tab') {
        trapTab(event, current);
      }
    };
    const pop = pushDialog({ panel: current, opener, onKey });
    if (backdrop.current) backdrop.current.style.zIndex = String(BASE_LAYER + dialogDepth(current));
    // A control that took focus by itself (React's autoFocus sets no attribute) keeps it.
    if (!current.contains(document.activeElement)) {
      (current.querySelector<HTMLElement>('[autofocus]') ?? current).focus();
    }
    return pop;
  }, [opener]);

  return (
    <div
      ref={backdrop}
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) closeRef.current?.();
      }}
    >
      <div
        ref={panel}
        className={['dialog-panel', wide ? 'dialog-wide' : '', className ?? ''].join(' ').trim()}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        {header ? (
          <div id={titleId}>{header}</div>
        ) : (
          <div className="dialog-header">
            <h2 id={titleId} className="dialog-title">
              {title}
            </h2>
            {onClose && (
              <button type="button" className="icon-button" onClick={onClose} title={t('common.close')} aria-label={t('common.close')}>
                <X size={18} aria-hidden="true" />
              </button>
            )}
          </div>
        )}
        <div className="dialog-body">{children}</div>
        {footer && <div className="dialog-footer">{footer}</div>}
      </div>
    </div>
  );
}

/** Keeps Tab and Shift+Tab cycling through the panel's own controls. */
function trapTab(event: KeyboardEvent, panel: HTMLElement): void {
  const items = [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.offsetParent !== null);
  if (items.length === 0) {
    event.preventDefault();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (!panel.contains(active)) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && (active === first || active === panel)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

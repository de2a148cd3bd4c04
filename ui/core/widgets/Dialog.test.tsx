// @vitest-environment jsdom
import { useState } from 'react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { loadEnglish } from '../testing/english';
import { render } from '../testing/test_render';
import { Dialog } from './Dialog';

beforeAll(loadEnglish);

function opener(): HTMLButtonElement {
  const button = document.createElement('button');
  button.textContent = 'Open';
  document.body.append(button);
  button.focus();
  return button;
}

describe('the generic dialog', () => {
  it('leaves focus on a control that asked for it, and gives it back to the opener when it goes', async () => {
    const open = opener();
    const shown = await render(
      <Dialog title="Choose" onClose={() => undefined}>
        <button type="button">First</button>
        <button type="button" autoFocus>
          Wanted
        </button>
      </Dialog>,
    );
    expect(document.activeElement?.textContent).toBe('Wanted');
    shown.unmount();
    expect(document.activeElement).toBe(open);
    open.remove();
  });

  it('closes on Escape and on the close button, and not at all without a close action', async () => {
    const onClose = vi.fn();
    const closable = await render(
      <Dialog title="One" onClose={onClose}>
        body
      </Dialog>,
    );
    await closable.key({ key: 'Escape' });
    await closable.click(closable.button('Close'));
    expect(onClose).toHaveBeenCalledTimes(2);
    closable.unmount();

    const fixed = await render(<Dialog title="Two">body</Dialog>);
    expect(fixed.maybeButton('Close')).toBeUndefined();
    const escape = await fixed.key({ key: 'Escape' });
    expect(escape.defaultPrevented).toBe(false);
    fixed.unmount();
  });

  it('stacks: only the top dialog answers Escape, and focus goes back down the stack', async () => {
    const open = opener();
    const closeLower = vi.fn();
    const closeUpper = vi.fn();
    const lower = await render(
      <Dialog title="Lower" onClose={closeLower}>
        <button type="button">In lower</button>
      </Dialog>,
    );
    const inLower = lower.button('In lower');
    inLower.focus();
    const upper = await render(
      <Dialog title="Upper" onClose={closeUpper}>
        <button type="button">In upper</button>
      </Dialog>,
    );
    const backdrops = [...document.querySelectorAll<HTMLElement>('.dialog-backdrop')];
    expect(backdrops.map((backdrop) => Number(backdrop.style.zIndex))).toEqual([50, 51]);

    await upper.key({ key: 'Escape' });
    expect([closeLower.mock.calls.length, closeUpper.mock.calls.length]).toEqual([0, 1]);

    upper.unmount();
    expect(document.activeElement).toBe(inLower);
    await lower.key({ key: 'Escape' });
    expect(closeLower).toHaveBeenCalledOnce();
    lower.unmount();
    expect(document.activeElement).toBe(open);
    open.remove();
  });

  it('leaves the focus in the top dialog when one below it closes', async () => {
    const open = opener();
    const lower = await render(
      <Dialog title="Lower">
        <button type="button">In lower</button>
      </Dialog>,
    );
    lower.button('In lower').focus();
    const upper = await render(
      <Dialog title="Upper">
        <button type="button" autoFocus>
          In upper
        </button>
      </Dialog>,
    );
    lower.unmount();
    expect(document.activeElement?.textContent).toBe('In upper');
    // Its opener has gone with the lower dialog: the focus returns to what opened that one.
    upper.unmount();
    expect(document.activeElement).toBe(open);
    open.remove();
  });

  it('hands the opener of a dialog that closes over to one opened from inside it', async () => {
    const open = opener();
    // "Manage clouds": the export dialog closes and the settings open in the same moment.
    function Handover() {
      const [shown, setShown] = useState<'export' | 'settings' | null>('export');
      if (shown === 'export') {
        return (
          <Dialog key="export" title="Export">
            <button type="button" autoFocus onClick={() => setShown('settings')}>
              Manage clouds
            </button>
          </Dialog>
        );
      }
      return shown === 'settings' ? (
        <Dialog key="settings" title="Settings" onClose={() => setShown(null)}>
          body
        </Dialog>
      ) : null;
    }
    const shown = await render(<Handover />);
    await shown.click(shown.button('Manage clouds'));
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe('Settings');
    await shown.key({ key: 'Escape' });
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(document.activeElement).toBe(open);
    shown.unmount();
    open.remove();
  });
});

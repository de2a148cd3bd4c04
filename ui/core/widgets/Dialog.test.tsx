// @vitest-environment jsdom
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
});

// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadEnglish } from '../../core/testing/english';
import { render } from '../../core/testing/test_render';
import { ScreenBoundary } from './ScreenBoundary';

beforeAll(loadEnglish);
afterEach(() => vi.restoreAllMocks());

let broken = true;
function Fragile() {
  if (broken) throw new TypeError('folders.map is not a function');
  return <p>All well</p>;
}

describe('a part of the window that fails', () => {
  it('says what failed instead of going blank, and draws the part again on "Reload"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    broken = true;
    const shown = await render(
      <>
        <ScreenBoundary>
          <Fragile />
        </ScreenBoundary>
        <p>Neighbour</p>
      </>,
    );
    const alert = shown.container.querySelector('[role="alert"]');
    expect(alert?.textContent).toContain('This part of the window stopped working.');
    expect(alert?.textContent).toContain('folders.map is not a function');
    expect(alert?.textContent).toContain('Your files and unsaved transcripts are kept.');
    expect(shown.container.textContent).toContain('Neighbour');

    broken = false;
    await shown.click(shown.button('Reload'));
    expect(shown.container.textContent).toBe('All wellNeighbour');
    shown.unmount();
  });

  it('shows a failed dialog as that dialog, which closes', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    broken = true;
    const onClose = vi.fn(() => {
      broken = false;
    });
    const shown = await render(
      <ScreenBoundary dialogTitle="Export transcript" onClose={onClose}>
        <Fragile />
      </ScreenBoundary>,
    );
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe('Export transcript');
    await shown.key({ key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    shown.unmount();
  });
});

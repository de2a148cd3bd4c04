/**
 * Renders a component into a jsdom document for a test and hands back small helpers to find and use
 * what a user would. Never imported by the application.
 */
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  /** The button whose visible text or accessible name is `name`. */
  button(name: string): HTMLButtonElement;
  maybeButton(name: string): HTMLButtonElement | undefined;
  click(element: Element): Promise<void>;
  key(init: KeyboardEventInit, target?: EventTarget): Promise<KeyboardEvent>;
  /** Lets pending promises and the re-renders they cause settle. */
  settle(): Promise<void>;
  unmount(): void;
}

export async function render(node: ReactNode): Promise<Rendered> {
  const container = document.createElement('div');
  document.body.append(container);
  let root!: Root;
  await act(async () => {
    root = createRoot(container);
    root.render(node);
  });
  const maybeButton = (name: string) =>
    [...document.querySelectorAll('button')].find(
      (button) => button.textContent?.trim() === name || button.getAttribute('aria-label') === name,
    );
  return {
    container,
    maybeButton,
    button(name) {
      const found = maybeButton(name);
      if (!found) throw new Error(`no button "${name}"`);
      return found;
    },
    async click(element) {
      await act(async () => (element as HTMLElement).click());
    },
    async key(init, target = window) {
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      await act(async () => target.dispatchEvent(event));
      return event;
    },
    async settle() {
      await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    },
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}

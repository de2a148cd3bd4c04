import { useEffect, useRef, type RefObject } from 'react';

export interface TypingHandlers {
  input(area: HTMLTextAreaElement): void;
  keydown(event: KeyboardEvent, area: HTMLTextAreaElement): void;
}

/** The events of a keystroke in a text area that nothing above it listens to. */
const KEPT_IN_AREA = ['keypress', 'textInput', 'beforeinput', 'input', 'keyup'] as const;

/**
 * A text area's typing, handled on the element itself. The events of a keystroke that nothing above
 * the area needs go no further: at the page's root, React would run its change, selection and
 * before-input handling on each of them for handlers no row has, and write the area's first text
 * back into it as its default text every time. Key presses do travel on: the window's shortcuts
 * listen to them.
 */
export function useTypingEvents(area: RefObject<HTMLTextAreaElement | null>, handlers: TypingHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    const element = area.current;
    if (!element) return undefined;
    const onInput = () => latest.current.input(element);
    const onKeyDown = (event: KeyboardEvent) => latest.current.keydown(event, element);
    const stop = (event: Event) => event.stopPropagation();
    element.addEventListener('input', onInput);
    element.addEventListener('keydown', onKeyDown);
    for (const type of KEPT_IN_AREA) element.addEventListener(type, stop);
    return () => {
      element.removeEventListener('input', onInput);
      element.removeEventListener('keydown', onKeyDown);
      for (const type of KEPT_IN_AREA) element.removeEventListener(type, stop);
    };
  }, [area]);
}

import { useEffect, useRef, type RefObject } from 'react';

export interface TypingHandlers {
  input(area: HTMLTextAreaElement): void;
  keydown(event: KeyboardEvent, area: HTMLTextAreaElement): void;
}

/** The events of a keystroke in a text area. */
const KEYSTROKE_EVENTS = ['keydown', 'keypress', 'textInput', 'beforeinput', 'input', 'keyup'] as const;

/** A key that types a character: no shortcut is one while a text area has the focus. */
function typesCharacter(event: KeyboardEvent): boolean {
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/**
 * A text area's typing, handled on the element itself. The events of a keystroke that nothing above
 * the area needs go no further: at the page's root, React would run its change, selection and
 * before-input handling on each of them for handlers no row has, and write the area's first text
 * back into it as its default text every time. Other key presses travel on: the window's shortcuts
 * (undo, find, save…) listen to them.
 */
export function useTypingEvents(area: RefObject<HTMLTextAreaElement | null>, handlers: TypingHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    const element = area.current;
    if (!element) return undefined;
    const onKeystroke = (event: Event) => {
      if (event.type === 'input') latest.current.input(element);
      if (event.type === 'keydown') {
        latest.current.keydown(event as KeyboardEvent, element);
        if (!typesCharacter(event as KeyboardEvent)) return;
      }
      event.stopPropagation();
    };
    for (const type of KEYSTROKE_EVENTS) element.addEventListener(type, onKeystroke);
    return () => {
      for (const type of KEYSTROKE_EVENTS) element.removeEventListener(type, onKeystroke);
    };
  }, [area]);
}

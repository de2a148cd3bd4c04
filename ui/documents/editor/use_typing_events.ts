import { useEffect, useRef, type RefObject } from 'react';

export interface TypingHandlers {
  input(area: HTMLTextAreaElement): void;
  keydown(event: KeyboardEvent, area: HTMLTextAreaElement): void;
}

/** The events of a keystroke in a text area. */
const KEYSTROKE_EVENTS = ['keydown', 'keypress', 'textInput', 'beforeinput', 'input', 'keyup'] as const;

/** The text areas whose typing is routed, with their rows' latest handlers. */
const routed = new WeakMap<EventTarget, { current: TypingHandlers }>();
let listening = false;

/** A key that types a character: no shortcut is one while a text area has the focus. */
function typesCharacter(event: KeyboardEvent): boolean {
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/** Hands a keystroke's event in a routed text area to its handlers; only key presses that are not typing travel on. */
function route(event: Event): void {
  const area = event.target as HTMLTextAreaElement;
  const handlers = routed.get(area)?.current;
  if (!handlers) return;
  if (event.type === 'input') handlers.input(area);
  if (event.type === 'keydown') {
    handlers.keydown(event as KeyboardEvent, area);
    if (!typesCharacter(event as KeyboardEvent)) return;
  }
  event.stopPropagation();
}

/**
 * A text area's typing, taken at the window before anything else sees it and handed to the area's
 * handlers. A keystroke is six events, and for each of them React's listeners at the page's root walk
 * the component tree from the text area up, looking for handlers that no row has; on an input they
 * also write the area's first text back into it as its default text. Key presses other than typed
 * characters travel on: the window's shortcuts (undo, find, save…) listen to them.
 */
export function useTypingEvents(area: RefObject<HTMLTextAreaElement | null>, handlers: TypingHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    const element = area.current;
    if (!element) return undefined;
    if (!listening) {
      for (const type of KEYSTROKE_EVENTS) window.addEventListener(type, route, true);
      listening = true;
    }
    routed.set(element, latest);
    return () => {
      routed.delete(element);
    };
  }, [area]);
}

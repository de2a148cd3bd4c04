/**
 * Whether the focus arriving at an element was sent there by the user: a press of the pointer on
 * it, or Tab moving through the page. Focus also arrives when the window comes back
 * to the front or a closing dialog hands it back; those must not act as if the user had chosen the
 * element (a segment's text then would move the player).
 */

let pressedOn: EventTarget | null = null;
let tabbing = false;
let listening = 0;

function onPointerDown(event: PointerEvent): void {
  pressedOn = event.target;
  // The focus follows within the press's own task; anything later is not its doing.
  setTimeout(() => {
    if (pressedOn === event.target) pressedOn = null;
  }, 0);
}

function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== 'Tab') return;
  tabbing = true;
  setTimeout(() => {
    tabbing = false;
  }, 0);
}

/** Starts watching for the user's moves; returns the function that stops (once every watcher has). */
export function watchFocusIntent(): () => void {
  if (listening++ === 0) {
    window.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('keydown', onKeyDown, true);
  }
  return () => {
    if (--listening > 0) return;
    window.removeEventListener('pointerdown', onPointerDown, true);
    window.removeEventListener('keydown', onKeyDown, true);
    pressedOn = null;
    tabbing = false;
  };
}

/** True when the focus now arriving inside `area` comes from the user's pointer or from Tab. */
export function focusedByUser(area: Element): boolean {
  if (tabbing) return true;
  return pressedOn instanceof Node && area.contains(pressedOn);
}

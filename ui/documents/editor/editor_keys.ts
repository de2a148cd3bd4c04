/**
 * Which editor command a key press anywhere in the window stands for. Pure, so that the rules
 * (Ctrl or ⌘, letters without regard to case, the space bar only outside fields) are testable alone.
 */

import { isCommandPress, shortcutLetter, type KeyPress as ShortcutPress } from '../../core/shortcuts';

export type WindowCommand = 'find' | 'togglePlayback' | 'undo' | 'redo';

export interface KeyPress extends ShortcutPress {
  isComposing?: boolean;
}

/** What has the focus when the key is pressed. */
export interface KeyTarget {
  /**
   * A control that does something of its own with the space bar: a text area, an input element (text
   * field, tick box, slider…), a choice, a button or a link.
   */
  ownSpace: boolean;
  /** A field whose own undo should work (the find and replace fields). */
  ownUndo: boolean;
  /** Inside a dialog shown over the editor. */
  inDialog: boolean;
}

export function windowCommand(press: KeyPress, target: KeyTarget, apple: boolean): WindowCommand | null {
  if (press.isComposing || target.inDialog) return null;
  if (isCommandPress(press, apple) && !press.altKey) {
    const letter = shortcutLetter(press);
    if (letter === 'f' && !press.shiftKey) return 'find';
    if (target.ownUndo) return null;
    if (letter === 'z') return press.shiftKey ? 'redo' : 'undo';
    if (letter === 'y' && !press.shiftKey) return 'redo';
    return null;
  }
  const plain = !press.ctrlKey && !press.metaKey && !press.altKey;
  if (plain && press.key === ' ' && !target.ownSpace) return 'togglePlayback';
  return null;
}

const OWN_SPACE_TAGS = new Set(['TEXTAREA', 'INPUT', 'SELECT', 'BUTTON', 'SUMMARY']);
const OWN_SPACE_ROLES = new Set(['button', 'link', 'checkbox', 'radio', 'switch', 'tab', 'option', 'menuitem', 'textbox', 'combobox', 'slider']);

function hasOwnSpace(element: Element | null): boolean {
  if (!element) return false;
  if (OWN_SPACE_TAGS.has(element.tagName) || (element.tagName === 'A' && element.hasAttribute('href'))) return true;
  return (element as HTMLElement).isContentEditable === true || OWN_SPACE_ROLES.has(element.getAttribute('role') ?? '');
}

/** Describes the element that had the focus when the key was pressed. */
export function keyTargetOf(element: Element | null): KeyTarget {
  return {
    ownSpace: hasOwnSpace(element),
    ownUndo: element?.closest('[data-own-undo]') != null,
    inDialog: element?.closest('[role="dialog"], [role="alertdialog"], dialog') != null,
  };
}

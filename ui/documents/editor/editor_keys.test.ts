// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { keyTargetOf, windowCommand, type KeyPress, type KeyTarget } from './editor_keys';

const outside: KeyTarget = { ownSpace: false, ownUndo: false, inDialog: false };
const inText: KeyTarget = { ownSpace: true, ownUndo: false, inDialog: false };
const inFind: KeyTarget = { ownSpace: true, ownUndo: true, inDialog: false };

function press(key: string, modifiers: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...modifiers };
}

describe('window keys of the editor', () => {
  it.each<[string, KeyPress, KeyTarget, boolean, string | null]>([
    ['Ctrl+F opens find', press('f', { ctrlKey: true }), inText, false, 'find'],
    ['Ctrl+F with caps lock', press('F', { ctrlKey: true }), outside, false, 'find'],
    ['⌘F on a Mac', press('f', { metaKey: true }), outside, true, 'find'],
    ['Ctrl+F on a Mac is not the shortcut', press('f', { ctrlKey: true }), outside, true, null],
    ['Ctrl+F on a Russian layout', press('а', { ctrlKey: true, code: 'KeyF' }), outside, false, 'find'],
    ['space outside fields toggles playback', press(' '), outside, false, 'togglePlayback'],
    ['space in a text area types', press(' '), inText, false, null],
    ['Ctrl+Z undoes, also in a segment', press('z', { ctrlKey: true }), inText, false, 'undo'],
    ['Ctrl+Shift+Z redoes', press('Z', { ctrlKey: true, shiftKey: true }), inText, false, 'redo'],
    ['Ctrl+Y redoes', press('y', { ctrlKey: true }), outside, false, 'redo'],
    ['⌘⇧Z redoes on a Mac', press('z', { metaKey: true, shiftKey: true }), outside, true, 'redo'],
    ['the find field keeps its own undo', press('z', { ctrlKey: true }), inFind, false, null],
    ['Ctrl+Alt+Z is something else', press('z', { ctrlKey: true, altKey: true }), outside, false, null],
    ['nothing while an input method composes', press(' ', { isComposing: true }), outside, false, null],
    ['nothing while a dialog is over the editor', press('f', { ctrlKey: true }), { ...outside, inDialog: true }, false, null],
  ])('%s', (_name, key, target, apple, command) => {
    expect(windowCommand(key, target, apple)).toBe(command);
  });
});

describe('what keeps its own space bar', () => {
  it.each([
    ['<textarea></textarea>', true],
    ['<input type="checkbox">', true],
    ['<select></select>', true],
    ['<button type="button">Play</button>', true],
    ['<a href="#x">link</a>', true],
    ['<div role="radio" tabindex="0"></div>', true],
    ['<a>no address</a>', false],
    ['<div tabindex="-1"></div>', false],
    ['<section></section>', false],
  ])('%s: %s', (html, own) => {
    document.body.innerHTML = html;
    expect(keyTargetOf(document.body.firstElementChild).ownSpace).toBe(own);
  });
});

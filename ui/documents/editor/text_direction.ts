/**
 * A text's writing direction, found as a browser finds it for a text field marked dir="auto": from
 * the first character with a direction of its own (a letter, or a left-to-right or right-to-left
 * mark). A text without one is left to right unless it is empty; an empty text takes the direction
 * around it (undefined).
 */
const STRONG = /[\p{L}\u200E\u200F\u061C]/u;

/** Letters of the scripts written right to left, and the right-to-left and Arabic letter marks. */
const RIGHT_TO_LEFT =
  /[\u200F\u061C\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}\p{Script=Samaritan}\p{Script=Mandaic}\p{Script=Adlam}\p{Script=Hanifi_Rohingya}\p{Script=Yezidi}\p{Script=Mende_Kikakui}\p{Script=Imperial_Aramaic}\p{Script=Phoenician}\p{Script=Avestan}]/u;

export type TextDirection = 'ltr' | 'rtl';

export function textDirection(text: string): TextDirection | undefined {
  const first = STRONG.exec(text);
  if (first) return RIGHT_TO_LEFT.test(first[0]) ? 'rtl' : 'ltr';
  return text === '' ? undefined : 'ltr';
}

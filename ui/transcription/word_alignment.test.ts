import { describe, expect, it } from 'vitest';
import { alignWords, joinWordPieces, wordsBySegment } from './word_alignment';

const t = (text: string, start: number) => ({ start, end: start + 0.5, text });

describe('fitting service words onto the text', () => {
  it.each([
    ['punctuation joins the word before', 'Hello, world.', [t('Hello', 0), t('world', 1)], ['Hello,', 'world.']],
    ['an opening quote joins the word after', 'He said "yes" (twice).', [t('he', 0), t('said', 1), t('YES', 2), t('twice', 3)], ['He', 'said', '"yes"', '(twice).']],
    ['words with their own punctuation', 'Hi there.', [t(' Hi', 0), t('there.', 1)], ['Hi', 'there.']],
    ['contractions split by the service', "don't stop", [t('don', 0), t("'t", 0.3), t('stop', 1)], ['don', "'t", 'stop']],
    ['text without spaces', '今天好。', [t('今天', 0), t('好', 1)], ['今天', '好。']],
  ])('%s', (_, text, timed, expected) => {
    expect(alignWords(text, timed)?.map((word) => word.text)).toEqual(expected);
  });

  it.each([
    ['a word the text does not have', 'Hello world', [t('Hello', 0), t('there', 1)]],
    ['letters left over', 'Hello big world', [t('Hello', 0), t('big', 1)]],
    ['no words', 'Hello', []],
  ])('gives none for %s', (_, text, timed) => expect(alignWords(text, timed)).toBeUndefined());

  it('hands an answer-wide list to the segments by the middle of each word', () => {
    const segments = [
      { id: 'a', start: 0, end: 1, text: 'One two.' },
      { id: 'b', start: 1, end: 2, text: 'Three.' },
    ];
    const words = [t('one', 0), t('two', 0.45), t('three', 1.2)];
    expect(wordsBySegment(segments, words).map((segment) => segment.words?.map((word) => word.text))).toEqual([['One', 'two.'], ['Three.']]);
  });
});

describe('joining whisper.cpp’s tokens into words', () => {
  const pieces = (texts: string[]) => texts.map((text, i) => ({ start: i, end: i + 0.5, text }));

  it.each([
    ['a word in several tokens', [' The', ' commit', 'tee', ' met', '.'], [' The', ' committee', ' met', '.']],
    ['a number in several tokens', [' In', ' 19', '95'], [' In', ' 1995']],
    ['a contraction, as the services split it', [' don', "'t", ' stop'], [' don', "'t", ' stop']],
    ['text without blanks, token by token', [' 今天', '好', '。'], [' 今天', '好', '。']],
    ['whole words without blanks', ['Hello', 'world'], ['Hello', 'world']],
  ])('%s', (_, texts, expected) => {
    expect(joinWordPieces(pieces(texts)).map((word) => word.text)).toEqual(expected);
  });

  it('gives a joined word the start of its first token and the end of its last', () => {
    expect(joinWordPieces(pieces([' commit', 'tee']))).toEqual([{ start: 0, end: 1.5, text: ' committee' }]);
  });
});

import { joinsWithoutSpace, joinText, newId, segmentPieces, type Segment, type SegmentPart, type Word } from './transcript';
import { wordsConsistent } from './words';

/** An unlabelled block ends at a pause longer than this (seconds)… */
const MAX_PAUSE = 2.5;
/** …or when it holds this many segments. */
const MAX_UNLABELLED_SEGMENTS = 5;
/** Any block ends once its text is longer than this (UTF-16 units); tested before joining. */
const MAX_BLOCK_TEXT = 900;

/** What decides whether the next segment joins a block. */
interface BlockEdge {
  end: number;
  speaker: string | undefined;
  count: number;
  /** Of the block's joined text. */
  length: number;
}

interface OpenBlock extends BlockEdge {
  id: string;
  start: number;
  text: string;
  parts: SegmentPart[];
  /** Null once a segment without trusted words has joined: a block's words cover it all or nothing. */
  words: Word[] | null;
}

function startsNewBlock(block: BlockEdge, segment: Segment): boolean {
  if (segment.speaker !== block.speaker) return true;
  if (segment.speaker === undefined) {
    if (segment.start - block.end > MAX_PAUSE || block.count >= MAX_UNLABELLED_SEGMENTS) return true;
  }
  return block.length > MAX_BLOCK_TEXT;
}

function closeBlock(block: OpenBlock): Segment {
  const segment: Segment = { id: block.id, start: block.start, end: block.end, text: block.text };
  if (block.speaker !== undefined) segment.speaker = block.speaker;
  if (block.parts.length >= 2) segment.parts = block.parts;
  if (block.words) segment.words = block.words;
  return segment;
}

/**
 * How many blocks `groupIntoBlocks` would make. The editor asks this after every pause in typing, so
 * it follows only the lengths of the joined texts instead of joining them, and draws no ids.
 */
export function countBlocks(segments: readonly Segment[]): number {
  let blocks = 0;
  let open: (BlockEdge & { last: string }) | undefined;
  for (const segment of segments) {
    const text = segment.text.trim();
    if (text === '') continue;
    if (open === undefined || startsNewBlock(open, segment)) {
      blocks += 1;
      open = { end: segment.end, speaker: segment.speaker, count: 1, length: text.length, last: text };
    } else {
      // The joined text ends with the last piece, so its last character decides the join.
      open.length += text.length + (joinsWithoutSpace(open.last, text) ? 0 : 1);
      open.last = text;
      open.end = segment.end;
      open.count += 1;
    }
  }
  return blocks;
}

/**
 * Regroups segments into paragraph blocks. Labelled segments join across any pause until the speaker
 * changes or the text passes the size limit; unlabelled ones also break at long pauses and after a few
 * segments. Each block remembers the timing of its pieces so that it can be split again exactly.
 */
export function groupIntoBlocks(segments: readonly Segment[]): Segment[] {
  const blocks: Segment[] = [];
  let open: OpenBlock | undefined;
  for (const segment of segments) {
    const text = segment.text.trim();
    if (text === '') continue;
    if (open === undefined || startsNewBlock(open, segment)) {
      if (open) blocks.push(closeBlock(open));
      open = {
        id: newId(),
        start: segment.start,
        end: segment.end,
        text,
        length: text.length,
        speaker: segment.speaker,
        parts: [...segmentPieces(segment)],
        words: wordsConsistent(segment) ? [...segment.words!] : null,
        count: 1,
      };
    } else {
      open.text = joinText(open.text, text);
      open.length = open.text.length;
      open.parts.push(...segmentPieces(segment));
      if (open.words && wordsConsistent(segment)) open.words.push(...segment.words!);
      else open.words = null;
      open.end = segment.end;
      open.count += 1;
    }
  }
  if (open) blocks.push(closeBlock(open));
  return blocks;
}

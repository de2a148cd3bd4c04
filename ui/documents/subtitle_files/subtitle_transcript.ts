/**
 * A subtitle file as a transcript: one segment per cue with text, in file order; WebVTT voices become
 * speaker labels A, B, … named after the voice, and inline timestamps become the segment's words.
 */
import { joinText, newId, type Segment, type Transcript } from '../transcript';
import { bareText } from '../words';
import { readSubRip, type ReadCue } from './srt_reader';
import { SubtitleSyntaxError } from './subtitle_text';
import { readWebVtt } from './vtt_reader';

export type SubtitleKind = 'srt' | 'vtt';

/** The kind of subtitle file a name stands for, or null for any other file. */
export function subtitleKind(name: string): SubtitleKind | null {
  const match = /\.(srt|vtt)$/i.exec(name);
  return match ? (match[1].toLowerCase() as SubtitleKind) : null;
}

/** The n-th speaker label: A … Z, then AA, AB, … */
function label(index: number): string {
  const letter = String.fromCharCode(65 + (index % 26));
  return index < 26 ? letter : label(Math.floor(index / 26) - 1) + letter;
}

/** The display names the two formats go by, stored as the transcript's engine. */
const SOURCE_NAMES: Record<SubtitleKind, string> = { srt: 'SubRip', vtt: 'WebVTT' };

export function subtitleTranscript(text: string, kind: SubtitleKind, createdAt: string): Transcript {
  const cues: ReadCue[] = kind === 'srt' ? readSubRip(text) : readWebVtt(text);
  const withText = cues.filter((cue) => cue.lines.length > 0);
  if (withText.length === 0) throw new SubtitleSyntaxError(1, 'empty', '');
  const labels = new Map<string, string>();
  const speakers: Record<string, string> = {};
  const segments = withText.map((cue): Segment => {
    const segment: Segment = { id: newId(), start: cue.start, end: cue.end, text: cue.lines.reduce(joinText, '') };
    if (cue.voice !== undefined) {
      let speaker = labels.get(cue.voice);
      if (speaker === undefined) {
        speaker = label(labels.size);
        labels.set(cue.voice, speaker);
        speakers[speaker] = cue.voice;
      }
      segment.speaker = speaker;
    }
    const words = cue.words?.filter((word) => bareText(word.text) !== '');
    if (words && words.length > 0) segment.words = words;
    return segment;
  });
  return {
    segments,
    duration: segments.reduce((latest, segment) => Math.max(latest, segment.end), 0),
    engine: SOURCE_NAMES[kind],
    language: 'auto',
    speakers,
    createdAt,
  };
}

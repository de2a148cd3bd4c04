/**
 * Audio files made for a test with the system's speech synthesiser and FFmpeg, in the test's own
 * temporary folder.
 */
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export interface SpokenFile {
  path: string;
  /** Seconds of audio, from the synthesiser's own WAV header. */
  seconds: number;
}

/** Seconds of audio in a plain PCM WAV file (44-byte header, as espeak-ng writes it). */
export function wavFileSeconds(path: string): number {
  const bytes = readFileSync(path);
  const byteRate = bytes.readUInt32LE(28);
  return (bytes.length - 44) / byteRate;
}

/** `text` spoken by espeak-ng into `<name>.wav` (22.05 kHz mono). */
export function spokenWav(dir: string, name: string, text: string): SpokenFile {
  const path = join(dir, `${name}.wav`);
  execFileSync('espeak-ng', ['-s', '160', '-w', path, text]);
  return { path, seconds: wavFileSeconds(path) };
}

/** The file converted by the ffmpeg program, with its extra arguments (codec, rate, channels). */
export function converted(source: string, target: string, args: string[]): string {
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', source, ...args, target]);
  return target;
}

/**
 * A synthetic Whisper model in whisper.cpp's file format, written by the host's own generator
 * (build/synthetic_whisper_ggml, built with the host's tests) under the name the hub gives the real
 * one: <folder>/ggml-<size>-q8_0.bin of the repository "ggerganov/whisper.cpp". Random weights with
 * the published shapes, arranged so that every 30-s window reads as "en" and writes five segments
 * of eighteen words before it ends. Made at test and benchmark time, never kept in the repository.
 */
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { WhisperSize } from './dimensions';
import { hostTool } from './host_tool';

export const GGML_REPOSITORY = 'ggerganov/whisper.cpp';
/** Segments of one 30-s window and the words of each. */
export const GGML_SEGMENTS_PER_WINDOW = 5;
export const GGML_WORDS_PER_SEGMENT = 18;

export interface SyntheticGgml {
  size: WhisperSize;
  repository: string;
  /** The folder the local hub serves as the repository. */
  folder: string;
  /** The file's name in the repository. */
  file: string;
}

export function syntheticGgml(folder: string, size: WhisperSize): SyntheticGgml {
  const file = `ggml-${size}-q8_0.bin`;
  mkdirSync(folder, { recursive: true });
  if (!existsSync(join(folder, file))) execFileSync(hostTool('synthetic_whisper_ggml'), [size, join(folder, file)]);
  return { size, repository: GGML_REPOSITORY, folder, file };
}

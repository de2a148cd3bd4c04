/**
 * Cached waveform peaks written the way the host keeps them, so that a benchmark can open the
 * timeline of 1 or 20 hours at once without decoding that much audio first.
 */
import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** The entry's file name: FNV-1a (64 bit) of the media path's UTF-8 bytes, in hexadecimal. */
export function entryName(media: string): string {
  let hash = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(media, 'utf8')) {
    hash ^= BigInt(byte);
    hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return `${hash.toString(16).padStart(16, '0')}.peaks`;
}

/** Speech-like peaks: bursts of a few seconds with short pauses, 100 buckets a second. */
function speechLikePeaks(seconds: number): Int16Array {
  const buckets = Math.round(seconds * 100);
  const values = new Int16Array(buckets * 2);
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  let loud = true;
  let left = 0;
  for (let bucket = 0; bucket < buckets; bucket++) {
    if (left-- <= 0) {
      loud = !loud;
      left = loud ? 150 + random() * 500 : 20 + random() * 80;
    }
    const swing = loud ? 2000 + random() * 18000 : random() * 300;
    values[bucket * 2] = -swing;
    values[bucket * 2 + 1] = swing;
  }
  return values;
}

/** Writes the entry for `media` (which must exist: its size and time are the entry's key) into the app's data folder. */
export function writePeakEntry(dataFolder: string, media: string, seconds: number): void {
  const stat = statSync(media, { bigint: true });
  const peaks = speechLikePeaks(seconds);
  const path = Buffer.from(media, 'utf8');
  const head = Buffer.alloc(8 + 8 + 8 + 4);
  head.write('QMRPEAK1', 0, 'latin1');
  head.writeBigUInt64LE(stat.size, 8);
  head.writeBigInt64LE(stat.mtimeNs, 16);
  head.writeUInt32LE(path.length, 24);
  const count = Buffer.alloc(8);
  count.writeBigUInt64LE(BigInt(peaks.length / 2));
  const folder = join(dataFolder, 'peaks');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, entryName(media)), Buffer.concat([head, path, count, Buffer.from(peaks.buffer)]));
}

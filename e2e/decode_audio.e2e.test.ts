import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, type RunningApp } from './launch_app';

/** A 16 kHz mono 16-bit WAV holding exactly `samples`. */
function wavOf(dir: string, name: string, samples: Int16Array): string {
  const raw = join(dir, `${name}.raw`);
  const wav = join(dir, `${name}.wav`);
  writeFileSync(raw, Buffer.from(samples.buffer));
  execFileSync('sox', ['-t', 'raw', '-r', '16000', '-e', 'signed', '-b', '16', '-c', '1', raw, wav]);
  return wav;
}

/** What the pipeline makes of a 16-bit sample at 16 kHz: to float at full scale, back times 32767, truncated. */
function requantised(samples: Int16Array): number[] {
  return Array.from(samples, (s) => Math.trunc(Math.fround(Math.fround(s / 32768) * 32767)) || 0);
}

describe('decode_audio in the real app', () => {
  let app: RunningApp;
  beforeAll(async () => {
    app = await launchApp();
  });
  afterAll(async () => {
    await app.close();
  });

  it('answers the samples of two files decoded at once, each with its own progress', async () => {
    const ramp = Int16Array.from({ length: 48_000 }, (_, i) => ((i * 7) % 65536) - 32768);
    const tone = Int16Array.from({ length: 16_001 }, (_, i) => Math.round(12_000 * Math.sin(i / 9)));
    const paths = [wavOf(app.home, 'ramp', ramp), wavOf(app.home, 'tone', tone)];

    const results = await app.page.evaluate(async (paths) => {
      const host = window.__qmrHost!;
      const progress: Record<string, number[]> = Object.fromEntries(paths.map((p) => [p, []]));
      const unlisten = await host.listen('qmr://decode-progress', (event) => {
        const { path, pct } = event.payload as { path: string; pct: number };
        progress[path]?.push(pct);
      });
      const answers = await Promise.all(paths.map((path) => host.invoke('decode_audio', { path })));
      unlisten();
      return answers.map((answer, i) => {
        const bytes = answer as Uint8Array;
        const samples = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 2);
        return { type: bytes.constructor.name, samples: Array.from(samples), progress: progress[paths[i]] };
      });
    }, paths);

    expect(results[0].type).toBe('Uint8Array');
    expect(results[0].samples).toEqual(requantised(ramp));
    expect(results[1].samples).toEqual(requantised(tone));
    for (const { progress } of results) {
      expect(progress.at(-1)).toBe(100);
      expect(progress.every((pct, i) => pct <= 100 && (i === 0 || pct >= progress[i - 1]))).toBe(true);
    }
  });

  it('fails with the built-in and the ffmpeg errors joined when nothing can read the file', async () => {
    const text = join(app.home, 'notes.mp3');
    writeFileSync(text, 'these are words, not sound\n'.repeat(20));
    const error = await app.page.evaluate(
      (path) => window.__qmrHost!.invoke('decode_audio', { path }).then(() => 'decoded', (e: unknown) => e),
      text,
    );
    expect(typeof error).toBe('string');
    expect(error).toContain(' | ffmpeg: ');
  });
});

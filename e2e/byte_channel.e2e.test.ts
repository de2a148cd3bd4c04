/**
 * Raw bytes between the page and the host in the real app: the byte channel on 127.0.0.1 carries
 * WAV pieces, multipart bodies and file answers byte for byte, and answers nobody but the app's page.
 */
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { splitAtQuietPoints, encodeWav } from '../ui/core/audio_pieces';
import { buildMultipart } from '../ui/transcription/multipart';
import { startOpenAiService } from '../ui/transcription/testing/fake_services';
import { launchApp, type RunningApp } from './launch_app';

/** Loud noise with two quiet stretches: three upload pieces with cuts that had something to find. */
function recording(seconds: number): Int16Array {
  const samples = new Int16Array(seconds * 16000);
  let state = 7;
  for (let i = 0; i < samples.length; i++) samples[i] = ((state = (state * 1103515245 + 12345) >>> 0) >>> 16) - 32768;
  samples.fill(3, 598 * 16000, 598 * 16000 + 6000);
  samples.fill(-1, 1190 * 16000, 1190 * 16000 + 4000);
  return samples;
}

/** Length and FNV-1a hash, as the page computes them for bytes too many to hand back. */
function digest(bytes: Uint8Array): string {
  let hash = 0x811c9dc5;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return `${bytes.length}:${hash}`;
}

/** The ports the app listens on, besides its DevTools port. */
async function appPorts(app: RunningApp): Promise<number[]> {
  const listing = execFileSync('ss', ['-ltnpH'], { encoding: 'utf8' });
  const ports = listing
    .split('\n')
    .filter((line) => line.includes(`pid=${app.process.pid},`))
    .map((line) => Number(/127\.0\.0\.1:(\d+)/.exec(line)?.[1]))
    .filter((port) => Number.isFinite(port));
  const devTools = await Promise.all(
    ports.map((port) => fetch(`http://127.0.0.1:${port}/json/version`).then((r) => r.ok, () => false)),
  );
  return ports.filter((_, i) => !devTools[i]);
}

describe('the byte channel', () => {
  let app: RunningApp;
  let service: Awaited<ReturnType<typeof startOpenAiService>>;

  beforeAll(async () => {
    service = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'] });
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1' } });
    await app.page.evaluate((url) => window.__qmrTest!.settingsStore.getState().set({ serverUrl: url }), `${service.url}/v1`);
  });
  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await service?.close();
  });

  it('carries the WAV pieces and multipart bodies of an upload byte for byte as the page builds them', async () => {
    const seconds = 1300;
    await app.page.evaluate(async (seconds) => {
      let state = 7;
      const samples = new Int16Array(seconds * 16000);
      for (let i = 0; i < samples.length; i++) samples[i] = ((state = (state * 1103515245 + 12345) >>> 0) >>> 16) - 32768;
      samples.fill(3, 598 * 16000, 598 * 16000 + 6000);
      samples.fill(-1, 1190 * 16000, 1190 * 16000 + 4000);
      const random = Math.random;
      Math.random = () => 0.25;
      try {
        const job = { id: 'b', name: 'talk.mp3', path: '/x/talk.mp3', size: 1, mime: 'audio/mpeg', status: 'queued', progress: 0, engine: 'server', language: 'auto' };
        await window.__qmrTest!.transcribeOpenAiCompatible(job as never, samples, () => undefined, { cancelled: false });
      } finally {
        Math.random = random;
      }
    }, seconds);

    const pieces = splitAtQuietPoints(recording(seconds), 600);
    expect(service.calls).toHaveLength(pieces.length);
    expect(pieces).toHaveLength(3);
    service.calls.forEach((call, i) => {
      const wav = encodeWav(pieces[i].data);
      expect(call.file.bytes.equals(Buffer.from(wav))).toBe(true);
      const expected = buildMultipart(call.fields, wav, 'audio.wav', 'audio/wav', () => 0.25);
      expect(service.requests[i].body.equals(Buffer.from(expected.body))).toBe(true);
    });
  }, 120_000);

  it('streams a decode while it runs: the app uploads the pieces the whole decode gives, byte for byte', async () => {
    const path = join(app.home, 'talk.wav');
    const samples = recording(1300);
    const wav = Buffer.concat([Buffer.from(encodeWav(new Int16Array(0)).subarray(0, 44)), Buffer.from(samples.buffer)]);
    wav.writeUInt32LE(36 + samples.byteLength, 4);
    wav.writeUInt32LE(samples.byteLength, 40);
    writeFileSync(path, wav);
    const calls = service.calls.length;

    const whole = await app.page.evaluate(async (path) => {
      const hooks = window.__qmrTest!;
      const random = Math.random;
      Math.random = () => 0.25;
      const job = { id: 'c', name: 'talk.wav', path, size: 1, mime: 'audio/wav', status: 'queued', progress: 0, engine: 'server', language: 'auto' };
      try {
        const arriving = await hooks.ArrivingSamples.open(path);
        await hooks.transcribeArrivingAudio(job as never, arriving!, () => undefined, { cancelled: false });
      } finally {
        Math.random = random;
      }
      // The same file decoded whole, cut and encoded in the page.
      const decoded = hooks.pcm16Samples((await window.__qmrHost!.invoke('decode_audio', { path })) as Uint8Array);
      // A digest of each piece's WAV bytes: the bytes themselves are too many to hand back.
      const digest = (bytes: Uint8Array) => {
        let hash = 0x811c9dc5;
        for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
        return `${bytes.length}:${hash}`;
      };
      return hooks.splitAtQuietPoints(decoded, 600).map((piece) => digest(hooks.encodeWav(piece.data)));
    }, path);

    const sent = service.calls.slice(calls);
    expect(sent).toHaveLength(3);
    sent.forEach((call, i) => {
      expect(digest(call.file.bytes)).toBe(whole[i]);
      const expected = buildMultipart(call.fields, call.file.bytes, 'audio.wav', 'audio/wav', () => 0.25);
      expect(service.requests[calls + i].body.equals(Buffer.from(expected.body))).toBe(true);
    });
  }, 180_000);

  it('stops the host decode when the page stops reading its stream', async () => {
    // An hour of MP3, long enough to be decoding still when the page stops reading: a minute, repeated.
    const minute = join(app.home, 'minute.mp3');
    const path = join(app.home, 'hour.mp3');
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=300:duration=60', '-c:a', 'libmp3lame', '-b:a', '32k', minute]);
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-stream_loop', '59', '-i', minute, '-c', 'copy', path]);
    const outcome = await app.page.evaluate(async (path) => {
      const host = window.__qmrHost!;
      const stream = await host.openStream!();
      const answer = host.invoke('decode_audio', { path, stream: stream.token }).then(
        (count) => ({ count }),
        (error) => ({ error }),
      );
      const first = await stream.reader.read();
      await stream.reader.cancel();
      return { firstBytes: first.value?.length ?? 0, answer: await answer };
    }, path);
    expect(outcome.firstBytes).toBeGreaterThan(0);
    expect(outcome.answer).toEqual({ error: 'cancelled' });
  }, 180_000);

  it('hands a file to the page as the same bytes, and takes bytes from it for a file', async () => {
    const bytes = randomBytes(3_000_001);
    const path = join(app.home, 'random.bin');
    writeFileSync(path, bytes);
    const echoed = join(app.home, 'echoed.bin');
    const seen = await app.page.evaluate(
      async (path, echoed) => {
        const host = window.__qmrHost!;
        const read = (await host.invoke('read_binary_file', { path })) as Uint8Array;
        const token = await host.sendBytes!(read);
        await host.invoke('write_binary_file', { path: echoed, upload: token });
        const reused = await host.invoke('write_binary_file', { path: echoed, upload: token }).catch((error) => error);
        return { length: read.length, first: Array.from(read.subarray(0, 4)), reused };
      },
      path,
      echoed,
    );
    expect(seen.length).toBe(bytes.length);
    expect(seen.first).toEqual(Array.from(bytes.subarray(0, 4)));
    expect(execFileSync('cmp', [path, echoed]).length).toBe(0);
    expect(seen.reused).toBe('no uploaded bytes under this token: each upload serves one command');
  });

  it('keeps its secret inside the bridge and refuses requests without it or from elsewhere', async () => {
    const ports = await appPorts(app);
    expect(ports).toHaveLength(1);
    const exposed = await app.page.evaluate(() => ({
      global: typeof (globalThis as Record<string, unknown>).__QMR_BYTES__,
      config: JSON.stringify(window.__qmrHost!.config),
    }));
    expect(exposed.global).toBe('undefined');
    expect(exposed.config).not.toMatch(/secret/i);

    const base = `http://127.0.0.1:${ports[0]}`;
    // From the page itself but without the secret.
    const fromPage = await app.page.evaluate((base) => fetch(`${base}/bytes/00`).then((r) => r.status), base);
    expect(fromPage).toBe(401);
    // From another program: no Origin, then a foreign one.
    expect((await fetch(`${base}/upload`, { method: 'POST', body: 'x' })).status).toBe(403);
    const foreign = await fetch(`${base}/bytes/00`, { headers: { Origin: 'https://evil.example' } });
    expect(foreign.status).toBe(403);
    expect(foreign.headers.get('access-control-allow-origin')).toBeNull();
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decodeInPage, loadSamples, pcm16Samples, playbackProblem, playbackUrl, readMediaBytes } from './audio_loading';
import type { MediaFile } from './media_types';
import { installFakeHost, type FakeHost } from './test_host';

/** Little-endian 16-bit bytes of the given sample values. */
function pcmBytes(values: number[]): Uint8Array {
  const bytes = new Uint8Array(values.length * 2);
  const view = new DataView(bytes.buffer);
  values.forEach((value, i) => view.setInt16(2 * i, value, true));
  return bytes;
}

/**
 * A Web Audio stand-in: "decodes" bytes that start with "RIFF" to a buffer of the duration given by
 * their second byte pair, and renders a constant 0.25 of the requested length.
 */
class FakeWebAudio {
  static opened = 0;
  static closed = 0;
  static rendered: { channels: number; length: number; rate: number }[] = [];

  static install(): void {
    FakeWebAudio.opened = 0;
    FakeWebAudio.closed = 0;
    FakeWebAudio.rendered = [];
    vi.stubGlobal('AudioContext', FakeAudioContext);
    vi.stubGlobal('OfflineAudioContext', FakeOfflineContext);
  }
}

class FakeAudioContext {
  constructor() {
    FakeWebAudio.opened += 1;
  }
  async decodeAudioData(buffer: ArrayBuffer): Promise<{ duration: number }> {
    const bytes = new Uint8Array(structuredClone(buffer, { transfer: [buffer] })); // takes ownership, as browsers do
    if (String.fromCharCode(...bytes.subarray(0, 4)) !== 'RIFF') throw new DOMException('Unable to decode audio data', 'EncodingError');
    return { duration: bytes[4] + bytes[5] / 1000 };
  }
  async close(): Promise<void> {
    FakeWebAudio.closed += 1;
  }
}

class FakeOfflineContext {
  readonly destination = {};
  constructor(private channels: number, private length: number, private rate: number) {}
  createBufferSource() {
    return { buffer: null, connect: () => undefined, start: () => undefined };
  }
  async startRendering() {
    FakeWebAudio.rendered.push({ channels: this.channels, length: this.length, rate: this.rate });
    return { getChannelData: () => new Float32Array(this.length).fill(0.25) };
  }
}

const RIFF_2S = Uint8Array.from([82, 73, 70, 70, 2, 0]);
const RIFF_TINY = Uint8Array.from([82, 73, 70, 70, 0, 0]);
const GARBAGE = Uint8Array.from([1, 2, 3, 4, 5, 6]);

describe('pcm16Samples', () => {
  it('reads little-endian values over the same memory and ignores an odd trailing byte', () => {
    const bytes = new Uint8Array([...pcmBytes([-32768, 32767, 16384, 0]), 9]);
    const samples = pcm16Samples(bytes);
    expect(Array.from(samples)).toEqual([-32768, 32767, 16384, 0]);
    expect(samples.buffer).toBe(bytes.buffer);
  });

  it('reads bytes that start at an odd offset of their buffer', () => {
    const buffer = new Uint8Array(7);
    buffer.set(pcmBytes([-2, 256, 1000]), 1);
    expect(Array.from(pcm16Samples(buffer.subarray(1)))).toEqual([-2, 256, 1000]);
  });

  it('reads more than 2^31 bytes (twenty hours of samples, held in WebAssembly memory as in the app)', () => {
    // Pages of WebAssembly memory take room only once written, so this costs the test next to nothing.
    const pages = 32768 + 2;
    const bytes = new Uint8Array(new WebAssembly.Memory({ initial: pages, maximum: pages }).buffer);
    bytes.set(pcmBytes([-7]), bytes.length - 2);
    const samples = pcm16Samples(bytes);
    expect(samples.length).toBe(pages * 32768);
    expect(samples[samples.length - 1]).toBe(-7);
  });
});

describe('readMediaBytes', () => {
  it('reads an in-memory file and refuses a record without a source', async () => {
    const file = new File([Uint8Array.from([7, 8, 9])], 'a.wav');
    expect(Array.from(await readMediaBytes({ name: 'a.wav', file, size: 3, mime: 'audio/wav' }))).toEqual([7, 8, 9]);
    await expect(readMediaBytes({ name: 'x', size: 0, mime: '' })).rejects.toThrow('no source');
  });
});

describe('decodeInPage', () => {
  beforeEach(() => FakeWebAudio.install());
  afterEach(() => vi.unstubAllGlobals());

  it('renders to one channel at 16 kHz, leaves the caller its bytes and closes the context', async () => {
    const samples = await decodeInPage(RIFF_2S);
    expect(samples).toHaveLength(32_000);
    expect(FakeWebAudio.rendered).toEqual([{ channels: 1, length: 32_000, rate: 16_000 }]);
    expect(RIFF_2S.byteLength).toBe(6);
    expect(FakeWebAudio.closed).toBe(1);
  });

  it('renders at least one frame for a near-empty file', async () => {
    await decodeInPage(RIFF_TINY);
    expect(FakeWebAudio.rendered[0].length).toBe(1);
  });

  it('gives nothing, and still closes the context, when the bytes do not decode', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await decodeInPage(GARBAGE)).toBeNull();
    expect([FakeWebAudio.opened, FakeWebAudio.closed]).toEqual([1, 1]);
  });

  it('gives nothing without Web Audio', async () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(await decodeInPage(RIFF_2S)).toBeNull();
  });
});

describe('loadSamples in the desktop app', () => {
  let host: FakeHost;
  const media: MediaFile = { name: 'talk.mp3', path: '/home/ann/talk.mp3', size: 10, mime: 'audio/mpeg' };

  beforeEach(() => FakeWebAudio.install());
  afterEach(() => {
    host.remove();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("passes on this file's progress only, keeps the host's 16-bit samples and unsubscribes", async () => {
    host = installFakeHost({
      commands: {
        decode_audio: async ({ path }) => {
          host.emit('qmr://decode-progress', { path: '/other.wav', pct: 99 });
          host.emit('qmr://decode-progress', { path, pct: 40 });
          host.emit('qmr://decode-progress', { path, pct: 100 });
          return pcmBytes([0, -32768, 16384]);
        },
      },
    });
    const progress: number[] = [];
    const samples = await loadSamples(media, (pct) => progress.push(pct));
    expect(samples).toBeInstanceOf(Int16Array);
    expect(Array.from(samples!)).toEqual([0, -32768, 16384]);
    expect(progress).toEqual([40, 100]);
    expect(host.listenerCount()).toBe(0);
    expect(host.calls.map((call) => call.name)).toEqual(['decode_audio']);
    expect(FakeWebAudio.opened).toBe(0);
  });

  it('decodes in the page when the host yields no samples', async () => {
    host = installFakeHost({
      commands: { decode_audio: () => new Uint8Array(1), read_binary_file: () => RIFF_2S },
    });
    const samples = await loadSamples(media, () => undefined);
    expect(samples).toHaveLength(32_000);
    expect(host.calls).toEqual([
      { name: 'decode_audio', args: { path: media.path } },
      { name: 'read_binary_file', args: { path: media.path } },
    ]);
    expect(host.listenerCount()).toBe(0);
  });

  it('logs a host failure and decodes in the page', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failure = 'Invalid data found when processing input | ffmpeg: not installed';
    host = installFakeHost({
      commands: { decode_audio: () => Promise.reject(failure), read_binary_file: () => RIFF_2S },
    });
    expect(await loadSamples(media, () => undefined)).toHaveLength(32_000);
    expect(error).toHaveBeenCalledWith('decode_audio', failure);
    expect(host.listenerCount()).toBe(0);
  });

  it('gives nothing, without throwing, for a file that no decoder reads', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    host = installFakeHost({
      commands: { decode_audio: () => Promise.reject('no audio track | ffmpeg: not installed'), read_binary_file: () => GARBAGE },
    });
    expect(await loadSamples(media, () => undefined)).toBeNull();
    expect(host.listenerCount()).toBe(0);
    expect(FakeWebAudio.closed).toBe(1);
  });

  it('gives nothing when the file cannot be read either', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    host = installFakeHost({
      commands: {
        decode_audio: () => Promise.reject('No such file or directory (os error 2) | ffmpeg: not installed'),
        read_binary_file: () => Promise.reject('No such file or directory (os error 2)'),
      },
    });
    expect(await loadSamples(media, () => undefined)).toBeNull();
    expect(FakeWebAudio.opened).toBe(0);
  });
});

describe('loadSamples in a browser', () => {
  beforeEach(() => FakeWebAudio.install());
  afterEach(() => vi.unstubAllGlobals());

  it('decodes the in-memory file in the page', async () => {
    const file = new File([RIFF_2S], 'a.wav', { type: 'audio/wav' });
    expect(await loadSamples({ name: 'a.wav', file, size: 6, mime: 'audio/wav' }, () => undefined)).toHaveLength(32_000);
  });
});

describe('playbackUrl', () => {
  afterEach(() => vi.restoreAllMocks());

  it('allows a local path on the host, ignoring a refusal, and gives its asset URL', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const host = installFakeHost({ commands: { allow_asset: () => Promise.reject('refused') } });
    try {
      expect(await playbackUrl({ name: 'a b.mp3', path: '/m/a b.mp3', size: 0, mime: 'audio/mpeg' })).toBe(
        'asset://localhost/%2Fm%2Fa%20b.mp3',
      );
      expect(host.calls).toEqual([{ name: 'allow_asset', args: { path: '/m/a b.mp3' } }]);
    } finally {
      host.remove();
    }
  });

  it('gives an object URL for an in-memory file and nothing for a path outside the desktop app', async () => {
    const file = new File([new Uint8Array(4)], 'a.wav');
    const url = await playbackUrl({ name: 'a.wav', file, size: 4, mime: 'audio/wav' });
    expect(url).toMatch(/^blob:/);
    URL.revokeObjectURL(url!);
    expect(await playbackUrl({ name: 'a.wav', path: '/m/a.wav', size: 4, mime: 'audio/wav' })).toBeNull();
  });
});

describe('playbackProblem', () => {
  it('blames the format for a file that is there, and a move for a path the host cannot find', async () => {
    expect(await playbackProblem({ file: new File([new Uint8Array(4)], 'a.wma') })).toBe('format');
    expect(await playbackProblem({ path: '/m/a.wma' })).toBe('missing');
    const host = installFakeHost({
      commands: { file_size: ({ path }) => (path === '/m/a.wma' ? Promise.resolve(4) : Promise.reject('No such file or directory (os error 2)')) },
    });
    try {
      expect(await playbackProblem({ path: '/m/a.wma' })).toBe('format');
      expect(await playbackProblem({ path: '/m/gone.wav' })).toBe('missing');
    } finally {
      host.remove();
    }
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { ArrivingSamples, HostCannotDecode } from './arriving_samples';
import { installFakeHost, type FakeHost, type FakeStream } from './test_host';

let host: FakeHost | undefined;
afterEach(() => {
  host?.remove();
  host = undefined;
});

/** The stream's bytes: the room to make, little-endian in 8 bytes, then the samples. */
function streamBytes(room: number, samples: number[]): Uint8Array {
  const bytes = new Uint8Array(8 + 2 * samples.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, room % 2 ** 32, true);
  view.setUint32(4, Math.floor(room / 2 ** 32), true);
  samples.forEach((value, i) => view.setInt16(8 + 2 * i, value, true));
  return bytes;
}

/** Writes `bytes` in pieces of the given sizes (the rest in one), yielding in between. */
async function writeInPieces(stream: FakeStream, bytes: Uint8Array, sizes: number[]): Promise<void> {
  let offset = 0;
  for (const size of [...sizes, bytes.length]) {
    if (offset >= bytes.length) break;
    stream.write(bytes.subarray(offset, Math.min(bytes.length, offset + size)));
    offset += size;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

/** A host whose decode writes `bytes` into the stream and then ends as `end` says. */
function decodingHost(bytes: Uint8Array, sizes: number[], end: { count?: number; failure?: string; cut?: boolean }) {
  host = installFakeHost({
    streams: true,
    commands: {
      decode_audio: async ({ path, stream: token }) => {
        const stream = host!.streams.get(token as string)!;
        host!.emit('qmr://decode-progress', { path, pct: 50 });
        await writeInPieces(stream, bytes, sizes);
        if (end.failure !== undefined) {
          stream.cut();
          throw end.failure;
        }
        if (end.cut) stream.cut();
        else stream.finish();
        return end.count;
      },
    },
  });
}

async function untilEnded(arriving: ArrivingSamples) {
  for (;;) {
    const arrived = await arriving.changed(1000);
    if (arrived.complete) return arrived;
  }
}

describe('ArrivingSamples', () => {
  it('fills one buffer of the announced room, however the bytes are split, and ends with the host count', async () => {
    decodingHost(streamBytes(6, [1, -2, 300, -32768, 32767]), [3, 6, 1, 5], { count: 5 });
    const arriving = (await ArrivingSamples.open('/talk.mp3'))!;
    const percents: number[] = [];
    arriving.onPercent((pct) => percents.push(pct));
    const arrived = await untilEnded(arriving);
    expect(arrived.samples.length).toBe(6);
    expect(Array.from(arrived.samples.subarray(0, arrived.available))).toEqual([1, -2, 300, -32768, 32767]);
    expect(host!.calls).toEqual([{ name: 'decode_audio', args: { path: '/talk.mp3', stream: 's1' } }]);
    expect(host!.listenerCount()).toBe(0);
    expect(percents).toEqual([50]);
  });

  it('moves to a larger buffer when the decode outgrows its room, leaving earlier views as they were', async () => {
    const values = Array.from({ length: 40 }, (_, i) => i * 7 - 100);
    decodingHost(streamBytes(4, values), [8 + 6, 10, 10], { count: 40 });
    const arriving = (await ArrivingSamples.open('/long.mp3'))!;
    let early: Int16Array | undefined;
    for (;;) {
      const arrived = await arriving.changed(1000);
      if (!early && arrived.available >= 3) early = arrived.samples.subarray(0, 3);
      if (arrived.complete) {
        expect(Array.from(arrived.samples.subarray(0, arrived.available))).toEqual(values);
        break;
      }
    }
    expect(Array.from(early!)).toEqual(values.slice(0, 3));
  });

  it.each<[string, Uint8Array, { count?: number; failure?: string; cut?: boolean }, unknown, string]>([
    ['fails before any sample', new Uint8Array(0), { failure: 'no audio track | ffmpeg: not installed' }, HostCannotDecode, 'no audio track | ffmpeg: not installed'],
    ['decodes no samples', streamBytes(0, []), { count: 0 }, HostCannotDecode, 'no samples'],
    ['fails part-way', streamBytes(10, [1, 2, 3]), { failure: 'cancelled' }, Error, 'the audio could not be decoded to its end: cancelled'],
    ['answers more samples than arrived', streamBytes(10, [1, 2, 3]), { count: 4 }, Error, 'the audio could not be decoded to its end: the host decoded 4 samples but 3 arrived'],
  ])('a decode that %s fails with a clear reason', async (_, bytes, end, kind, message) => {
    decodingHost(bytes, [], end);
    const arriving = (await ArrivingSamples.open('/x.mp3'))!;
    const failure = await untilEnded(arriving).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(kind);
    expect(failure).toMatchObject({ message });
    expect(failure instanceof HostCannotDecode).toBe(kind === HostCannotDecode);
  });

  it('a stream cut while the host reports success still fails', async () => {
    decodingHost(streamBytes(10, [1, 2]), [], { count: 2, cut: true });
    const arriving = (await ArrivingSamples.open('/x.mp3'))!;
    await expect(untilEnded(arriving)).rejects.toThrow(/could not be decoded to its end: .*network error/);
  });

  it('cancelling stops reading, which tells the host', async () => {
    let release!: () => void;
    host = installFakeHost({
      streams: true,
      commands: {
        decode_audio: async ({ stream: token }) => {
          host!.streams.get(token as string)!.write(streamBytes(10, [1]));
          await new Promise<void>((resolve) => (release = resolve));
          throw 'cancelled';
        },
      },
    });
    const arriving = (await ArrivingSamples.open('/x.mp3'))!;
    await arriving.changed(50);
    arriving.cancel();
    await expect(arriving.changed(50)).rejects.toThrow('cancelled');
    expect(host.streams.get('s1')!.cancelled).toBe(true);
    release();
  });

  it('is not offered without streams from the host', async () => {
    host = installFakeHost({});
    expect(await ArrivingSamples.open('/x.mp3')).toBeNull();
  });
});

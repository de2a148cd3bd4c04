/**
 * The host's decode read while it runs: its 16-bit samples arrive through a byte stream (see the
 * host's sample_stream_writer.h: the room to make, then the samples) into one buffer made once at
 * the announced size, so that a long recording is held once and never copied as it grows. Only a
 * decode that outgrows its announcement (a container that understated its length) moves to a
 * larger buffer; pieces already handed out keep their views into the old one.
 */
import { DECODE_PROGRESS_EVENT, pcm16Samples } from './audio_loading';
import { invokeCommand, listenEvent, openHostStream, type HostStream } from './host_bridge';

/** What has arrived so far. */
export interface Arrived {
  /** The samples so far are the first `available` of this buffer. */
  samples: Int16Array;
  available: number;
  /** All samples have arrived. */
  complete: boolean;
}

/** The decode failed before any sample arrived: the host cannot read the file. */
export class HostCannotDecode extends Error {}

const ROOM_BYTES = 8;

export class ArrivingSamples {
  private bytes: Uint8Array = new Uint8Array(0);
  private filled = 0;
  private room: Uint8Array | null = new Uint8Array(ROOM_BYTES);
  private roomFilled = 0;
  private ended = false;
  private failure: unknown = null;
  private wake: (() => void) | null = null;
  private percentListener: (pct: number) => void = () => undefined;
  private lastPercent: number | undefined;

  private constructor(private readonly stream: HostStream) {}

  /** Starts the host's decode of `path` into a stream; nothing when the host offers no streams. */
  static async open(path: string): Promise<ArrivingSamples | null> {
    const opening = openHostStream();
    if (!opening) return null;
    const arriving = new ArrivingSamples(await opening);
    await arriving.start(path);
    return arriving;
  }

  /** Receives the host's decoding progress in percent, starting with the last one reported. */
  onPercent(listener: (pct: number) => void): void {
    this.percentListener = listener;
    if (this.lastPercent !== undefined) listener(this.lastPercent);
  }

  /** Whether any sample has arrived: a failure before that means the host cannot read the file. */
  get started(): boolean {
    return this.room === null;
  }

  current(): Arrived {
    if (this.failure !== null) throw this.failure;
    const samples = pcm16Samples(this.bytes);
    // Not a shift: twenty hours of samples are more than 2^31 bytes.
    return { samples, available: Math.floor(this.filled / 2), complete: this.ended };
  }

  /** Resolves once more has arrived or the decode has ended, or after `limitMs`; rejects when it failed. */
  async changed(limitMs: number): Promise<Arrived> {
    if (this.failure === null && !this.ended) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      await new Promise<void>((resolve) => {
        this.wake = resolve;
        timer = setTimeout(resolve, limitMs);
      });
      clearTimeout(timer);
      this.wake = null;
    }
    return this.current();
  }

  /** Stops the host's decode: nobody reads any more. */
  cancel(): void {
    if (this.ended || this.failure !== null) return;
    this.fail(new Error('cancelled'));
    void this.stream.reader.cancel().catch(() => undefined);
  }

  private async start(path: string): Promise<void> {
    const unlisten = await listenEvent<{ path: string; pct: number }>(DECODE_PROGRESS_EVENT, (event) => {
      // Other decodes may be running; their progress is not ours.
      if (event.payload?.path !== path) return;
      this.lastPercent = event.payload.pct;
      this.percentListener(event.payload.pct);
    });
    const answer = invokeCommand<number>('decode_audio', { path, stream: this.stream.token });
    void Promise.all([answer, this.read()])
      .then(([count]) => {
        // As with a whole answer, a decode without samples counts as one the host cannot do.
        if (count === 0) return this.fail(new HostCannotDecode('no samples'));
        if (count !== this.filled / 2) throw new Error(`the host decoded ${count} samples but ${this.filled / 2} arrived`);
        this.ended = true;
      })
      .catch(async (error: unknown) => {
        // The host's own answer says best why a stream was cut.
        const reason = await answer.then(
          () => error,
          (hostError: unknown) => hostError,
        );
        const text = reason instanceof Error ? reason.message : String(reason);
        this.fail(this.started ? new Error(`the audio could not be decoded to its end: ${text}`) : new HostCannotDecode(text));
        void this.stream.reader.cancel().catch(() => undefined);
      })
      .finally(() => {
        unlisten();
        this.wake?.();
      });
  }

  private fail(error: Error): void {
    if (this.failure === null) this.failure = error;
    this.wake?.();
  }

  private async read(): Promise<void> {
    for (;;) {
      const { done, value } = await this.stream.reader.read();
      if (done) break;
      if (this.failure !== null) return;
      this.take(value);
      this.wake?.();
    }
    if (this.room) throw new Error('the host ended the stream without announcing its length');
    if (this.filled % 2 !== 0) throw new Error('the host ended the stream inside a sample');
  }

  private take(chunk: Uint8Array): void {
    let offset = 0;
    if (this.room) {
      const head = chunk.subarray(0, ROOM_BYTES - this.roomFilled);
      this.room.set(head, this.roomFilled);
      this.roomFilled += head.length;
      offset = head.length;
      if (this.roomFilled < ROOM_BYTES) return;
      const view = new DataView(this.room.buffer);
      const samples = view.getUint32(0, true) + view.getUint32(4, true) * 2 ** 32;
      this.bytes = this.stream.byteBuffer(samples * 2);
      this.room = null;
    }
    const data = chunk.subarray(offset);
    if (this.filled + data.length > this.bytes.length) this.grow(this.filled + data.length);
    this.bytes.set(data, this.filled);
    this.filled += data.length;
  }

  /** Half as much again, or what is needed: a few moves at most for an understated length. */
  private grow(needed: number): void {
    const larger = this.stream.byteBuffer(Math.max(needed, Math.ceil((this.bytes.length * 1.5) / 2) * 2));
    larger.set(this.bytes.subarray(0, this.filled));
    this.bytes = larger;
  }
}

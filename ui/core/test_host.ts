/**
 * A stand-in for the desktop shell's injected bridge, for unit tests of code that branches on
 * `isDesktop()`. Commands and shell calls are answered by the handlers a test gives; events are
 * delivered with `emit`. Never imported by the application.
 */
import type { HostEvent } from './host_bridge';

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeHostOptions {
  commands?: Record<string, Handler>;
  shell?: Record<string, Handler>;
  /** Offer a byte channel: bytes sent ahead are kept under their token in `sent`. */
  byteChannel?: boolean;
  /** Offer streams from the host: each opened stream is in `streams` under its token, for a command to write. */
  streams?: boolean;
}

/** The host's end of a stream the page opened. */
export interface FakeStream {
  write(bytes: Uint8Array): void;
  /** A clean end. */
  finish(): void;
  /** Cut without its end, as the host cuts a failed stream. */
  cut(): void;
  /** The page stopped reading. */
  readonly cancelled: boolean;
}

export interface FakeHost {
  /** Every command call, in order. */
  calls: { name: string; args: Record<string, unknown> }[];
  /** Every shell call (dialogs, opener), in order. */
  shellCalls: { name: string; args: Record<string, unknown> }[];
  emit(name: string, payload: unknown): void;
  /** How many subscriptions are still open. */
  listenerCount(): number;
  /** Bytes sent ahead through the byte channel, by token (a copy, as the real channel keeps). */
  sent: Map<string, Uint8Array>;
  /** Streams the page opened, by token. */
  streams: Map<string, FakeStream>;
  remove(): void;
}

function fakeStream(): { stream: FakeStream; body: ReadableStream<Uint8Array> } {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  let cancelled = false;
  let open = true;
  const body = new ReadableStream<Uint8Array>({
    start: (c) => {
      controller = c;
    },
    cancel: () => {
      cancelled = true;
      open = false;
    },
  });
  const stream: FakeStream = {
    write(bytes) {
      if (open) controller.enqueue(bytes.slice());
    },
    finish() {
      if (open) controller.close();
      open = false;
    },
    cut() {
      if (open) controller.error(new TypeError('network error'));
      open = false;
    },
    get cancelled() {
      return cancelled;
    },
  };
  return { stream, body };
}

async function answer(handlers: Record<string, Handler>, name: string, args: Record<string, unknown>): Promise<unknown> {
  const handler = handlers[name];
  if (!handler) throw `unknown command: ${name}`;
  return handler(args);
}

/** Installs the fake bridge on `window` (creating a bare `window` where the test runs without a DOM). */
export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  const commands = options.commands ?? {};
  const shell = options.shell ?? {};
  const listeners = new Set<{ name: string; handler: (event: HostEvent) => void }>();
  const calls: FakeHost['calls'] = [];
  const shellCalls: FakeHost['shellCalls'] = [];
  const sent = new Map<string, Uint8Array>();
  const streams = new Map<string, FakeStream>();
  const scope = globalThis as { window?: Window };
  const createdWindow = scope.window === undefined;
  if (createdWindow) scope.window = {} as Window;
  const target = scope.window!;

  target.__qmrHost = {
    invoke(name, args) {
      calls.push({ name, args });
      return answer(commands, name, args);
    },
    shell(name, args) {
      shellCalls.push({ name, args });
      return answer(shell, name, args);
    },
    async listen(name, handler) {
      const entry = { name, handler };
      listeners.add(entry);
      return () => listeners.delete(entry);
    },
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    sendBytes: options.byteChannel
      ? async (bytes) => {
          const token = `t${sent.size + 1}`;
          sent.set(token, bytes.slice());
          return token;
        }
      : undefined,
    openStream: options.streams
      ? async () => {
          const token = `s${streams.size + 1}`;
          const { stream, body } = fakeStream();
          streams.set(token, stream);
          return { token, reader: body.getReader(), byteBuffer: (size: number) => new Uint8Array(size) };
        }
      : undefined,
    config: { hubPrefix: 'http://127.0.0.1:1/', apiHosts: {} },
  };

  return {
    calls,
    shellCalls,
    emit(name, payload) {
      for (const entry of [...listeners]) if (entry.name === name) entry.handler({ event: name, payload });
    },
    listenerCount: () => listeners.size,
    sent,
    streams,
    remove() {
      delete target.__qmrHost;
      if (createdWindow) delete scope.window;
    },
  };
}

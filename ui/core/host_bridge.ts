/**
 * The page's view of the desktop host: named commands, host events, asset URLs for local files
 * and the native file dialogs. Only meaningful in desktop mode; callers test `isDesktop()` first.
 *
 * The shell injects `window.__qmrHost` before any page code runs; its presence is the mode test.
 */

import { toBase64 } from './base64';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

/** Configuration the host hands to the page with the bridge (service addresses can be overridden in tests). */
export interface HostConfig {
  hubPrefix: string;
  apiHosts: Record<string, string>;
  /** End-to-end tests ask the host to expose the page's stores (QMR_TEST_HOOKS=1). */
  testHooks?: boolean;
  /** The start-up benchmark asks the page to end the app once the main window is shown (QMR_EXIT_WHEN_SHOWN=1). */
  exitWhenShown?: boolean;
}

/** A stream of bytes from the host, opened before the command that writes into it. */
export interface HostStream {
  token: string;
  /** Fails when the host cuts the stream; cancelling it tells the host that nobody reads any more. */
  reader: ReadableStreamDefaultReader<Uint8Array>;
  /** A zeroed buffer for what the stream brings, as large as the page can hold (WebAssembly memory past ~2 GB). */
  byteBuffer(size: number): Uint8Array;
}

/** What the shell injects. Raw-byte answers arrive as `Uint8Array`. */
interface InjectedHost {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** Sends bytes ahead of the command that takes them; resolves to the token that command names. Absent without a byte channel. */
  sendBytes?(bytes: Uint8Array): Promise<string>;
  /** Opens a stream of bytes that a command writes while it works; the command takes the token. Absent without a byte channel. */
  openStream?(): Promise<HostStream>;
  listen(name: string, handler: (event: HostEvent) => void): Promise<() => void>;
  shell(name: string, args: Record<string, unknown>): Promise<unknown>;
  assetUrl(path: string): string;
  config: HostConfig;
}

declare global {
  interface Window {
    __qmrHost?: InjectedHost;
  }
}

function injected(): InjectedHost {
  const host = typeof window === 'undefined' ? undefined : window.__qmrHost;
  if (!host) throw new Error('not running in the desktop host');
  return host;
}

/** True inside the host's web view; false in a plain browser or without a window. */
export function isDesktop(): boolean {
  return typeof window !== 'undefined' && window.__qmrHost !== undefined;
}

/**
 * Calls a host command. Resolves to its JSON result, or a `Uint8Array` for raw bytes;
 * rejects with the command's error message (a string).
 */
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return injected().invoke(name, args) as Promise<T>;
}

/** The argument keys under which a command takes bytes: as Base64 text, or as a token of bytes sent ahead. */
export interface ByteKeys {
  base64: string;
  upload: string;
}

export const FILE_BYTES: ByteKeys = { base64: 'base64', upload: 'upload' };
export const BODY_BYTES: ByteKeys = { base64: 'bodyBase64', upload: 'bodyUpload' };

/**
 * The argument that hands `bytes` to a host command. In the app they go ahead as raw bytes through
 * the host's byte channel and the command names their token; only a host without that channel gets
 * Base64 text. A token serves one command call: call this again for every call.
 */
export async function bytesArgument(bytes: Uint8Array, keys: ByteKeys): Promise<Record<string, string>> {
  const host = injected();
  if (host.sendBytes) return { [keys.upload]: await host.sendBytes(bytes) };
  return { [keys.base64]: toBase64(bytes) };
}

/** Opens a stream from the host, or nothing when the host offers none (see `HostStream`). */
export function openHostStream(): Promise<HostStream> | null {
  const host = injected();
  return host.openStream ? host.openStream() : null;
}

/** Subscribes to a host event; resolves to the function that removes the subscription. */
export function listenEvent<T = unknown>(name: string, handler: (event: HostEvent<T>) => void): Promise<() => void> {
  return injected().listen(name, handler as (event: HostEvent) => void);
}

/** The URL under which the web view loads a local file (after `allow_asset`, or from the model cache). */
export function assetUrl(path: string): string {
  return injected().assetUrl(path);
}

/** The native open dialog: nothing when cancelled, one path, or a list of paths. */
export function openFileDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return injected().shell('dialog_open', { ...options }) as Promise<string | string[] | null>;
}

/** The native save dialog: the chosen path, or nothing when cancelled. */
export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return injected().shell('dialog_save', { ...options }) as Promise<string | null>;
}

/**
 * Prints an HTML document through the system's print dialog, which can also write a PDF file.
 * Completes when printing has ended or the user cancelled; rejects with the reason it failed.
 */
export function printDocument(html: string, title: string): Promise<void> {
  return injected().shell('print', { html, title }) as Promise<void>;
}

/** Opens a URL (http, https, mailto, tel) or a local path with the system's default handler. */
export function openWithSystem(target: string): Promise<void> {
  return injected().shell('open', { target }) as Promise<void>;
}

/** Configuration handed over by the host; production addresses in browser mode. */
export function hostConfig(): HostConfig | undefined {
  return isDesktop() ? injected().config : undefined;
}

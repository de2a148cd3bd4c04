/**
 * HTTP for the engines and the cloud destinations. In the desktop app the host makes the requests,
 * outside the web view's cross-origin rules; in a plain browser the page's own fetch does.
 * Every completed exchange resolves, whatever its status: the caller judges it. Only a missing
 * response (the host's failure text, or a network error in the browser) rejects.
 */
import { invokeCommand, isDesktop } from './host_bridge';

export interface HttpResult {
  status: number;
  body: string;
}

export type HttpHeaders = Record<string, string>;

const BASE64_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

/** The two output characters for every 12-bit group, as one little-endian 16-bit unit. */
const BASE64_PAIRS = (() => {
  const pairs = new Uint16Array(4096);
  for (let i = 0; i < 4096; i++) {
    pairs[i] = BASE64_ALPHABET.charCodeAt(i >> 6) | (BASE64_ALPHABET.charCodeAt(i & 63) << 8);
  }
  return pairs;
})();

/** The last one or two bytes, padded with "=". */
function base64Tail(bytes: Uint8Array, from: number): string {
  const rest = bytes.length - from;
  if (rest === 0) return '';
  const group = (bytes[from] << 16) | (rest === 2 ? bytes[from + 1] << 8 : 0);
  const a = BASE64_ALPHABET;
  const text = a[group >>> 18] + a[(group >>> 12) & 63] + a[(group >>> 6) & 63];
  return rest === 2 ? `${text}=` : `${text.slice(0, 2)}==`;
}

/**
 * Standard base64 with padding. Every 3 bytes become one 32-bit word of 4 ASCII characters, and the
 * words are read as text in one step: several times faster in the web view than building the text
 * with `String.fromCharCode` and `btoa`, which matters for the WAV pieces of a long upload.
 */
export function toBase64(bytes: Uint8Array): string {
  const whole = bytes.length - (bytes.length % 3);
  const words = new Uint32Array(whole / 3);
  for (let i = 0, w = 0; i < whole; i += 3, w++) {
    const group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    words[w] = BASE64_PAIRS[group >>> 12] | (BASE64_PAIRS[group & 4095] << 16);
  }
  return new TextDecoder().decode(words) + base64Tail(bytes, whole);
}

/** The host takes headers as [name, value] pairs so that their order survives. */
function headerPairs(headers: HttpHeaders): [string, string][] {
  return Object.entries(headers);
}

async function fetchResult(method: string, url: string, headers: HttpHeaders, body?: BodyInit): Promise<HttpResult> {
  const response = await fetch(url, { method, headers, body });
  return { status: response.status, body: await response.text() };
}

export async function httpRequest(method: string, url: string, headers: HttpHeaders, body?: string | null): Promise<HttpResult> {
  if (isDesktop()) {
    return invokeCommand<HttpResult>('http_request', { method, url, headers: headerPairs(headers), body: body ?? null });
  }
  return fetchResult(method, url, headers, body ?? undefined);
}

export async function httpBinary(method: string, url: string, headers: HttpHeaders, bytes: Uint8Array): Promise<HttpResult> {
  if (isDesktop()) {
    return invokeCommand<HttpResult>('http_binary', {
      method,
      url,
      headers: headerPairs(headers),
      bodyBase64: toBase64(bytes),
    });
  }
  return fetchResult(method, url, headers, bytes as Uint8Array<ArrayBuffer>);
}

/** Desktop only: the host streams the local file as the body, so the page never holds it. */
export async function httpUploadFile(method: string, url: string, headers: HttpHeaders, path: string): Promise<HttpResult> {
  return invokeCommand<HttpResult>('http_upload_file', { method, url, headers: headerPairs(headers), path });
}

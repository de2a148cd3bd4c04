/**
 * HTTP for the engines and the cloud destinations. In the desktop app the host makes the requests,
 * outside the web view's cross-origin rules; in a plain browser the page's own fetch does.
 * Every completed exchange resolves, whatever its status: the caller judges it. Only a missing
 * response (the host's failure text, or a network error in the browser) rejects.
 */
import { BODY_BYTES, bytesArgument, invokeCommand, isDesktop } from './host_bridge';

export interface HttpResult {
  status: number;
  body: string;
  /** The response's Retry-After header, when it had one. */
  retryAfter?: string;
}

export type HttpHeaders = Record<string, string>;

/** The host takes headers as [name, value] pairs so that their order survives. */
function headerPairs(headers: HttpHeaders): [string, string][] {
  return Object.entries(headers);
}

async function fetchResult(method: string, url: string, headers: HttpHeaders, body?: BodyInit): Promise<HttpResult> {
  const response = await fetch(url, { method, headers, body });
  const retryAfter = response.headers.get('retry-after');
  return { status: response.status, body: await response.text(), ...(retryAfter !== null ? { retryAfter } : {}) };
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
      ...(await bytesArgument(bytes, BODY_BYTES)),
    });
  }
  return fetchResult(method, url, headers, bytes as Uint8Array<ArrayBuffer>);
}

/** Desktop only: the host streams the local file as the body, so the page never holds it. */
export async function httpUploadFile(method: string, url: string, headers: HttpHeaders, path: string): Promise<HttpResult> {
  return invokeCommand<HttpResult>('http_upload_file', { method, url, headers: headerPairs(headers), path });
}

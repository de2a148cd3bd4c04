/**
 * A stand-in for the model hub on 127.0.0.1: it serves the files it was given under the hub's URL
 * layout ("<repository>/resolve/<revision>/<file>"), answers 404 for every other path as the hub
 * does for a file a repository lacks, and records every request.
 */
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface HubRequest {
  method: string;
  path: string;
  userAgent: string | undefined;
}

export interface LocalHub {
  /** The hub prefix to hand to the app, ending in "/". */
  prefix: string;
  requests: HubRequest[];
  close(): Promise<void>;
}

/**
 * `files` maps paths such as "onnx-community/whisper-tiny/resolve/main/config.json" to bodies.
 * `missingAfterMs` holds back each 404, so that downloads asked for at the same time finish first.
 */
export async function startLocalHub(files: Map<string, Buffer | string>, missingAfterMs = 0): Promise<LocalHub> {
  const requests: HubRequest[] = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://hub').pathname).replace(/^\//, '');
    requests.push({ method: request.method ?? '', path, userAgent: request.headers['user-agent'] });
    const body = files.get(path);
    if (body === undefined || (request.method !== 'GET' && request.method !== 'HEAD')) {
      setTimeout(() => {
        response.writeHead(404, { 'Content-Type': 'application/json', 'X-Error-Code': 'EntryNotFound' });
        response.end(JSON.stringify({ error: 'Entry not found' }));
      }, missingAfterMs);
      return;
    }
    const bytes = Buffer.from(body);
    response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
    response.end(request.method === 'HEAD' ? undefined : bytes);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    prefix: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`,
    requests,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke, launchApp, type RunningApp } from './launch_app';

interface Seen {
  method: string;
  url: string;
  headers: string[];
  body: Buffer;
}

/** A loopback server that records each request and answers by path. */
function startServer(seen: Seen[]): Promise<{ server: Server; origin: string }> {
  const model = Buffer.alloc(5_000_000, 7);
  const server = createServer((req: IncomingMessage, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      seen.push({ method: req.method!, url: req.url!, headers: req.rawHeaders, body: Buffer.concat(chunks) });
      if (req.url === '/missing') res.writeHead(404, { 'Content-Type': 'text/html' }).end('<h1>gone</h1>');
      else if (req.url?.startsWith('/org/model/resolve/main/')) res.writeHead(200, { 'Content-Length': model.length }).end(model);
      else res.writeHead(200).end(Buffer.from([0x6f, 0x6b, 0xff]));
    });
  });
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      done({ server, origin: `http://127.0.0.1:${port}` });
    }),
  );
}

describe('HTTP, model cache and folders through the real app', () => {
  const seen: Seen[] = [];
  let server: Server;
  let origin: string;
  let app: RunningApp;

  beforeAll(async () => {
    ({ server, origin } = await startServer(seen));
    app = await launchApp({ env: { QMR_HUB_PREFIX: `${origin}/` } });
  });
  afterAll(async () => {
    await app.close();
    server.close();
  });

  it('sends requests with ordered, repeated headers and answers every status', async () => {
    const answer = await invoke(app.page, 'http_request', {
      method: 'PUT',
      url: `${origin}/text`,
      headers: [['X-Tag', 'one'], ['X-Tag', 'two'], ['Authorization', 'Bearer k']],
      body: 'héllo',
    });
    expect(answer).toEqual({ value: { status: 200, body: 'ok\uFFFD' } });
    const request = seen.at(-1)!;
    expect(request.method).toBe('PUT');
    expect(request.body.toString()).toBe('héllo');
    const headers = request.headers;
    expect(headers.filter((_, i) => i % 2 === 0 && headers[i] === 'X-Tag').length).toBe(2);
    expect(headers[headers.indexOf('User-Agent') + 1]).toBe('Quillmere (desktop transcription app)');

    expect(await invoke(app.page, 'http_request', { method: 'GET', url: `${origin}/missing`, headers: [], body: null }))
      .toEqual({ value: { status: 404, body: '<h1>gone</h1>' } });
    expect(await invoke(app.page, 'http_request', { method: 'GET', url: 'FTP://x', headers: [], body: null })).toEqual({
      error: 'invalid URL',
    });
  });

  it('sends Base64 bodies as bytes and streams a file from disk', async () => {
    await invoke(app.page, 'http_binary', { method: 'POST', url: `${origin}/bin`, headers: [], bodyBase64: 'AAH/' });
    expect([...seen.at(-1)!.body]).toEqual([0, 1, 255]);
    const file = join(app.home, 'upload.bin');
    writeFileSync(file, Buffer.alloc(300_000, 3));
    const answer = await invoke(app.page, 'http_upload_file', { method: 'POST', url: `${origin}/up`, headers: [], path: file });
    expect(answer).toEqual({ value: { status: 200, body: 'ok\uFFFD' } });
    expect(seen.at(-1)!.body.length).toBe(300_000);
  });

  it('downloads a model file once into the cache with progress, then sizes and clears the cache', async () => {
    const url = `${origin}/org/model/resolve/main/encoder.onnx`;
    const result = await app.page.evaluate(async (url) => {
      const host = window.__qmrHost!;
      const events: unknown[] = [];
      const unlisten = await host.listen('qmr://model-progress', (event) => events.push(event.payload));
      const path = await host.invoke('model_fetch', { url });
      const again = await host.invoke('model_fetch', { url });
      unlisten();
      return { path, again, events };
    }, url);
    expect(result.path).toBe(join(app.dataDir, 'models', 'org_model_resolve_main_encoder.onnx'));
    expect(result.again).toBe(result.path);
    expect(result.events).toEqual([
      { url, loaded: 2_031_616, total: 5_000_000 },
      { url, loaded: 4_063_232, total: 5_000_000 },
      { url, loaded: 5_000_000, total: 5_000_000 },
    ]);
    expect(seen.filter((r) => r.url.endsWith('encoder.onnx')).length).toBe(1);
    expect(await invoke(app.page, 'models_size')).toEqual({ value: 5_000_000 });
    expect(await invoke(app.page, 'model_fetch', { url: 'https://elsewhere.example/x' })).toEqual({
      error: 'URL not allowed',
    });
    expect(await invoke(app.page, 'models_clear')).toEqual({ value: null });
    expect(await invoke(app.page, 'models_size')).toEqual({ value: 0 });
  });

  it('finds synced folders in the profile and saves into a folder without overwriting', async () => {
    mkdirSync(join(app.home, 'Dropbox'));
    mkdirSync(join(app.home, 'Dropbox (Personal)'));
    const folders = (await invoke(app.page, 'cloud_folders')) as { value: { provider: string; label: string; path: string }[] };
    expect(folders.value).toEqual(
      expect.arrayContaining([
        { provider: 'dropbox', label: '', path: join(app.home, 'Dropbox') },
        { provider: 'dropbox', label: '(Personal)', path: join(app.home, 'Dropbox (Personal)') },
      ]),
    );

    const dir = join(app.home, 'Dropbox', 'Quillmere');
    const save = (fileName: string) => invoke(app.page, 'save_to_folder', { dir, fileName, base64: 'aGk=' });
    expect(await save('talk.srt')).toEqual({ value: join(dir, 'talk.srt') });
    expect(await save('talk.srt')).toEqual({ value: join(dir, 'talk (2).srt') });
    expect(readdirSync(dir).sort()).toEqual(['talk (2).srt', 'talk.srt']);
    expect(readFileSync(join(dir, 'talk (2).srt'), 'utf8')).toBe('hi');
  });
});

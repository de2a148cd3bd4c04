import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke, launchApp, type RunningApp } from './launch_app';

describe('media through the asset scheme', () => {
  let app: RunningApp;
  beforeAll(async () => {
    app = await launchApp();
  });
  afterAll(async () => {
    await app.close();
  });

  it('answers byte ranges, so the player can seek', async () => {
    const file = join(app.home, 'tone.wav');
    writeFileSync(file, Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 256)));
    await invoke(app.page, 'allow_asset', { path: file });
    const seen = await app.page.evaluate(
      (url) =>
        new Promise<{ status: number; bytes: number[] }>((done) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', url);
          xhr.setRequestHeader('Range', 'bytes=300-303');
          xhr.responseType = 'arraybuffer';
          xhr.onload = () => done({ status: xhr.status, bytes: Array.from(new Uint8Array(xhr.response)) });
          xhr.onerror = () => done({ status: -1, bytes: [] });
          xhr.send();
        }),
      await app.page.evaluate((path) => window.__qmrHost!.assetUrl(path), file),
    );
    expect(seen).toEqual({ status: 206, bytes: [44, 45, 46, 47] });
  });
});

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke, launchApp, type RunningApp } from './launch_app';

describe('the desktop app', () => {
  let app: RunningApp;
  let files: string;

  beforeAll(async () => {
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1' } });
    files = join(app.home, 'files');
    mkdirSync(files);
  });
  afterAll(async () => {
    expect(await app.close()).toBe(0);
  });

  it('opens the window "Quillmere" at 1280 × 820 on the app page', async () => {
    const seen = await app.page.evaluate(() => ({
      title: document.title,
      width: innerWidth,
      height: innerHeight,
      url: location.href,
    }));
    expect(seen).toEqual({ title: 'Quillmere', width: 1280, height: 820, url: 'app://localhost/index.html' });
  });

  it('answers unknown commands and bad arguments with one error string', async () => {
    expect(await invoke(app.page, 'Read_Text_File', { path: '/x' })).toEqual({
      error: 'command Read_Text_File not found',
    });
    const missing = (await invoke(app.page, 'write_text_file', { path: join(files, 'a.txt') })) as { error: string };
    expect(missing.error).toMatch(/`contents`.*write_text_file/);
    const size = (await invoke(app.page, 'file_size', { path: join(files, 'missing') })) as { error: string };
    expect(size.error).toMatch(/\(os error 2\)$/);
  });

  it('hands raw bytes to the page as a Uint8Array, empty files included', async () => {
    writeFileSync(join(files, 'empty.bin'), '');
    writeFileSync(join(files, 'four.bin'), Buffer.from([0, 255, 7, 128]));
    expect(await invoke(app.page, 'read_binary_file', { path: join(files, 'empty.bin') })).toEqual({
      bytes: [],
      length: 0,
      type: 'Uint8Array',
    });
    expect(await invoke(app.page, 'read_binary_file', { path: join(files, 'four.bin') })).toEqual({
      bytes: [0, 255, 7, 128],
      length: 4,
      type: 'Uint8Array',
    });
  });

  it('saves settings changed in the page to settings.json, in key order, indented by two spaces', async () => {
    await app.page.evaluate(() => {
      const store = window.__qmrTest!.settingsStore.getState();
      store.set({ theme: 'dark' });
      store.set({ groqKey: 'gsk_test' });
    });
    const file = join(app.dataDir, 'settings.json');
    await expect.poll(() => readFileSync(file, 'utf8'), { timeout: 5000 }).toContain('gsk_test');
    const text = readFileSync(file, 'utf8');
    expect(text.startsWith('{\n  "uiLang": "",\n  "theme": "dark",\n  "engine": "whisper-local",')).toBe(true);
    expect(await app.page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('dark');
  });

  it('serves the compiled-in files through the app scheme and nothing else', async () => {
    const seen = await app.page.evaluate(async () => {
      const english = await (await fetch('/locales/en.xml')).text();
      const logo = (await fetch('/logo.svg')).ok;
      const madeUp = await fetch('/made/up.js').then(
        (r) => r.status,
        () => 'refused',
      );
      return { english: english.includes('<language'), logo, madeUp };
    });
    expect(seen).toEqual({ english: true, logo: true, madeUp: 'refused' });
  });

  it('serves a file through the asset scheme only after allow_asset', async () => {
    writeFileSync(join(files, 'clip.wav'), 'allowed bytes');
    writeFileSync(join(files, 'other.wav'), 'secret');
    const read = (path: string) =>
      app.page.evaluate(async (path) => {
        const url = window.__qmrHost!.assetUrl(path);
        return fetch(url).then(
          (r) => r.text(),
          () => 'refused',
        );
      }, path);
    expect(await read(join(files, 'clip.wav'))).toBe('refused');
    expect(await invoke(app.page, 'allow_asset', { path: join(files, 'clip.wav') })).toEqual({ value: null });
    expect(await read(join(files, 'clip.wav'))).toBe('allowed bytes');
    expect(await read(join(files, 'other.wav'))).toBe('refused');
    expect(await read(join(files, 'x', '..', 'other.wav'))).toBe('refused');
  });
});

describe('ending the app', () => {
  it('exits with 0 when the page calls selftest_exit', async () => {
    const app = await launchApp({ waitFor: 'bridge' });
    // The app may be gone before the evaluation answers.
    await app.page.evaluate(() => void window.__qmrHost!.invoke('selftest_exit', {})).catch(() => undefined);
    expect(await app.exited).toBe(0);
    await app.close();
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  BROWSER_ACCEPT,
  mediaFromBrowserFiles,
  mediaFromPaths,
  pickMediaFiles,
  routeDroppedFiles,
  routeDroppedPaths,
} from './media_intake';
import type { MediaFile } from './media_types';
import { installFakeHost, type FakeHost } from './test_host';

const SIZES: Record<string, number> = { '/m/a.mp3': 1000, 'C:\\rec\\b.WAV': 2048 };

function sizeHost(dialogAnswer: unknown = null): FakeHost {
  return installFakeHost({
    commands: {
      file_size: ({ path }) =>
        path as string in SIZES ? SIZES[path as string] : Promise.reject('No such file or directory (os error 2)'),
    },
    shell: { dialog_open: () => dialogAnswer },
  });
}

describe('media intake in the desktop app', () => {
  let host: FakeHost;
  afterEach(() => host.remove());

  it('opens the native dialog with the audio filter first and gives nothing when cancelled', async () => {
    host = sizeHost(null);
    expect(await pickMediaFiles('All files', 'Audio and video')).toEqual([]);
    const [call] = host.shellCalls;
    expect(call.name).toBe('dialog_open');
    expect(call.args.multiple).toBe(true);
    const filters = call.args.filters as { name: string; extensions: string[] }[];
    expect(filters.map((filter) => filter.name)).toEqual(['Audio and video', 'All files']);
    expect(filters[0].extensions).toHaveLength(45);
    expect(filters[1].extensions).toEqual(['*']);
  });

  it.each([
    ['one path', '/m/a.mp3', ['a.mp3']],
    ['a list', ['/m/a.mp3', 'C:\\rec\\b.WAV'], ['a.mp3', 'b.WAV']],
  ])('accepts %s from the dialog', async (_, answer, names) => {
    host = sizeHost(answer);
    expect((await pickMediaFiles('All files', 'Audio and video')).map((media) => media.name)).toEqual(names);
  });

  it('asks all sizes at once, keeps the input order and counts a failed size as 0', async () => {
    const pending: ((size: number) => void)[] = [];
    host = installFakeHost({
      commands: {
        file_size: ({ path }) =>
          path === '/gone.ogg'
            ? Promise.reject('No such file or directory (os error 2)')
            : new Promise((resolve) => pending.push(resolve)),
      },
    });
    const result = mediaFromPaths(['/m/first.mp3', '/gone.ogg', 'C:\\rec\\third.mkv']);
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    pending[1](30);
    pending[0](10);
    expect(await result).toEqual([
      { name: 'first.mp3', path: '/m/first.mp3', size: 10, mime: 'audio/mpeg' },
      { name: 'gone.ogg', path: '/gone.ogg', size: 0, mime: 'audio/ogg' },
      { name: 'third.mkv', path: 'C:\\rec\\third.mkv', size: 30, mime: 'video/x-matroska' },
    ]);
  });

  it('adds dropped media first, then opens the projects one by one, going on after a failure', async () => {
    host = sizeHost();
    const steps: string[] = [];
    await routeDroppedPaths(['/p/b.QMR', '/m/a.mp3', '/p/broken.qmr', '/m/notes.txt', '/p/c.qmr'], {
      addMedia: (files) => {
        steps.push(`add ${files.map((file) => `${file.name}:${file.size}`).join(',')}`);
      },
      openProject: async (path) => {
        if (path.includes('broken')) throw new Error('not a project');
        steps.push(`open ${path}`);
      },
      projectFailed: (path, error) => steps.push(`failed ${path}: ${(error as Error).message}`),
    });
    expect(steps).toEqual([
      'add a.mp3:1000,notes.txt:0',
      'open /p/b.QMR',
      'failed /p/broken.qmr: not a project',
      'open /p/c.qmr',
    ]);
  });

  it('adds no empty batch when only projects are dropped', async () => {
    host = sizeHost();
    const addMedia = vi.fn();
    await routeDroppedPaths(['/p/x.qmr'], { addMedia, openProject: async () => undefined, projectFailed: vi.fn() });
    expect(addMedia).not.toHaveBeenCalled();
  });
});

describe('media intake in a browser', () => {
  afterEach(() => vi.restoreAllMocks());

  it("takes the file's own type, else the type its name implies", () => {
    const files = [new File(['x'], 'voice.webm', { type: 'video/webm' }), new File(['xy'], 'Memo.M4A')];
    expect(mediaFromBrowserFiles(files).map(({ name, size, mime, file }) => [name, size, mime, file])).toEqual([
      ['voice.webm', 1, 'video/webm', files[0]],
      ['Memo.M4A', 2, 'audio/mp4', files[1]],
    ]);
  });

  it('picks through a hidden multiple file input accepting the media extensions and any audio or video', async () => {
    expect(BROWSER_ACCEPT.startsWith('.mp3,.m4a,.wav,')).toBe(true);
    expect(BROWSER_ACCEPT.endsWith(',.dss,.flv,audio/*,video/*')).toBe(true);
    const chosen = [new File(['abc'], 'a.flac')];
    let input: HTMLInputElement | undefined;
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      input = this;
      Object.defineProperty(this, 'files', { value: chosen });
      this.dispatchEvent(new Event('change'));
    });
    const picked = await pickMediaFiles('All files', 'Audio and video');
    expect(picked).toEqual([{ name: 'a.flac', file: chosen[0], size: 3, mime: 'audio/flac' }]);
    expect([input!.type, input!.multiple, input!.accept]).toEqual(['file', true, BROWSER_ACCEPT]);
    expect(input!.isConnected).toBe(false);
  });

  it('gives nothing when the browser picker is cancelled', async () => {
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      this.dispatchEvent(new Event('cancel'));
    });
    expect(await pickMediaFiles('All files', 'Audio and video')).toEqual([]);
  });

  it('adds every dropped file, project files included', async () => {
    const added: MediaFile[][] = [];
    await routeDroppedFiles([new File(['a'], 'a.mp3'), new File(['{}'], 'b.qmr')], (files) => {
      added.push(files);
    });
    expect(added.map((batch) => batch.map((media) => media.name))).toEqual([['a.mp3', 'b.qmr']]);
  });
});

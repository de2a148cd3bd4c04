// @vitest-environment jsdom
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { File as NodeFile } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pickTextFile, saveFile } from './files';
import { installTestHost, type TestHost } from './test_host';

const dir = mkdtempSync(join(tmpdir(), 'qmr-files-'));

/** jsdom's Blob has no text(); its FileReader does the job. */
function readBlob(blob: Blob): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });
}

describe('saveFile on the desktop', () => {
  let host: TestHost;
  beforeEach(() => (host = installTestHost()));
  afterEach(() => host.remove());

  it('offers a safe name with one filter and writes text to the chosen path', async () => {
    const path = join(dir, 'chosen.txt');
    host.dialogAnswers.push(path);
    expect(await saveFile('Minutes: 3/14', 'Plain text', 'txt', 'héllo\n', 'text/plain')).toBe(path);
    expect(host.calls[0]).toEqual({
      name: 'dialog_save',
      args: { defaultPath: 'Minutes 3 14.txt', filters: [{ name: 'Plain text', extensions: ['txt'] }] },
    });
    expect(readFileSync(path, 'utf8')).toBe('héllo\n');
  });

  it('writes bytes through Base64 unchanged', async () => {
    const path = join(dir, 'bytes.bin');
    const bytes = Uint8Array.from({ length: 70000 }, (_, index) => (index * 7) % 256);
    host.dialogAnswers.push(path);
    await saveFile('data', 'Data', 'bin', bytes, 'application/octet-stream');
    expect(host.calls[1].name).toBe('write_binary_file');
    expect(new Uint8Array(readFileSync(path))).toEqual(bytes);
  });

  it('writes nothing when the dialog is cancelled, and passes a failed write on', async () => {
    host.dialogAnswers.push(null);
    expect(await saveFile('x', 'X', 'txt', 'data', 'text/plain')).toBeNull();
    expect(host.calls.map((call) => call.name)).toEqual(['dialog_save']);

    host.dialogAnswers.push('/nowhere/x.txt');
    host.failures.set('write_text_file', 'Permission denied (os error 13)');
    await expect(saveFile('x', 'X', 'txt', 'data', 'text/plain')).rejects.toBe('Permission denied (os error 13)');
  });
});

describe('saveFile in a browser', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('downloads under the offered name and releases the object URL after 5000 ms', async () => {
    vi.useFakeTimers();
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      blobs.push(blob);
      return 'blob:qmr/1';
    });
    URL.revokeObjectURL = vi.fn();
    const clicks: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this);
    });

    expect(await saveFile('???', 'Web page', 'html', '<p>x</p>', 'text/html')).toBe('transcript.html');
    expect(clicks[0].download).toBe('transcript.html');
    expect(clicks[0].href).toBe('blob:qmr/1');
    expect(clicks[0].isConnected).toBe(false);
    expect(blobs[0].type).toBe('text/html');

    vi.advanceTimersByTime(4999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:qmr/1');
    vi.useRealTimers();
    expect(await readBlob(blobs[0])).toBe('<p>x</p>');
  });
});

describe('pickTextFile', () => {
  it('reads the one file picked on the desktop, and nothing for a cancel or several files', async () => {
    const host = installTestHost();
    const path = join(dir, 'pick.xml');
    writeFileSync(path, '<strings/>');
    host.dialogAnswers.push(path, null, [path, path]);
    expect(await pickTextFile(['xml'], 'Language file')).toBe('<strings/>');
    expect(host.calls[0]).toEqual({
      name: 'dialog_open',
      args: { multiple: false, filters: [{ name: 'Language file', extensions: ['xml'] }] },
    });
    expect(await pickTextFile(['xml'], 'Language file')).toBeNull();
    expect(await pickTextFile(['xml'], 'Language file')).toBeNull();
    host.remove();
  });

  it('reads the first file chosen in a browser file input accepting the extensions', async () => {
    let input: HTMLInputElement | undefined;
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      input = this;
      Object.defineProperty(this, 'files', { value: [new NodeFile(['first'], 'a.xml'), new NodeFile(['second'], 'b.xml')] });
      this.dispatchEvent(new Event('change'));
    });
    expect(await pickTextFile(['xml', 'json'], 'Language file')).toBe('first');
    expect(input?.accept).toBe('.xml,.json');
    expect(input?.multiple).toBe(false);
    vi.restoreAllMocks();
  });
});

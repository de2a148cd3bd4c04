// @vitest-environment jsdom
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings, type Settings } from '../../core/settings';
import { installFakeHost, type FakeHost } from '../../core/test_host';
import { toastStore } from '../../core/toasts';
import { loadEnglish } from '../../core/testing/english';
import type { Destination } from '../cloud/destinations';
import { renderExport } from '../export/render';
import { projectJson, type ProjectJob } from '../project';
import { installTestHost, type TestHost } from '../test_host';
import { fixtureTranscript } from '../test_fixture';
import { exportOptions, exportTranscript, type ExportRequest } from './export_actions';
import { chosenFormat } from './export_choices';

const dir = mkdtempSync(join(tmpdir(), 'qmr-export-'));
const local: Destination = { id: 'local', kind: 'local', provider: 'local', label: 'This computer' };
const dropbox: Destination = { id: 'folder:/home/ann/Dropbox', kind: 'folder', provider: 'dropbox', label: 'Dropbox', path: '/home/ann/Dropbox' };

const job = (): ProjectJob => ({
  name: 'meeting.mp3',
  path: '/audio/meeting.mp3',
  size: 1234,
  mime: 'audio/mpeg',
  engine: 'deepgram',
  language: 'en',
  transcript: fixtureTranscript(),
});

function request(formatId: string, destination: Destination, patch: Partial<ExportRequest> = {}): ExportRequest {
  return { job: job(), title: 'Meeting', format: chosenFormat(formatId), destination, settings: { ...defaultSettings }, ...patch };
}

const toasts = () => toastStore.getState().toasts.map(({ text, kind }) => `${kind}: ${text}`);

beforeAll(loadEnglish);
beforeEach(() => toastStore.setState({ toasts: [] }));

describe('exporting to this computer', () => {
  let host: TestHost;
  beforeEach(() => {
    host = installTestHost();
    // Word files carry their creation time: both renderings must see the same clock.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-05-02T09:00:00Z'));
  });
  afterEach(() => {
    host.remove();
    vi.useRealTimers();
  });

  it.each(['txt', 'docx', 'csv', 'qmr'])('saves %s exactly as rendered, tells the file name and closes', async (formatId) => {
    const path = join(dir, `out.${formatId}`);
    host.dialogAnswers.push(path);
    const close = vi.fn();
    const exported = request(formatId, local);

    expect(await exportTranscript(exported, close)).toBe('saved');

    const expected =
      formatId === 'qmr' ? projectJson(exported.job) : await renderExport(exported.format.id, exported.job.transcript!, exportOptions(exported.job, 'Meeting', exported.settings, exported.format.id));
    expect(readFileSync(path)).toEqual(Buffer.from(expected));
    expect(host.calls[0].args).toMatchObject({ defaultPath: `Meeting.${formatId}` });
    expect(toasts()).toEqual([`ok: Exported: out.${formatId}`]);
    expect(close).toHaveBeenCalledOnce();
  });

  it('stays open without a message when the save dialog is cancelled', async () => {
    host.dialogAnswers.push(null);
    const close = vi.fn();
    expect(await exportTranscript(request('txt', local), close)).toBe('cancelled');
    expect(toasts()).toEqual([]);
    expect(close).not.toHaveBeenCalled();
  });

  it('stays open and shows why when writing fails', async () => {
    host.dialogAnswers.push('/nowhere/x.txt');
    host.failures.set('write_text_file', 'Permission denied (os error 13)');
    const close = vi.fn();
    expect(await exportTranscript(request('txt', local), close)).toBe('failed');
    expect(toasts()).toEqual(['err: Export failed: Permission denied (os error 13)']);
    expect(close).not.toHaveBeenCalled();
  });
});

describe('export options', () => {
  it('carries speakers only when some segment has a speaker label', () => {
    const settings: Settings = { ...defaultSettings, exportSpeakers: true, exportTimestamps: false, exportParagraphs: true };
    const unlabelled = { ...job(), transcript: { ...fixtureTranscript(), segments: fixtureTranscript().segments.map(({ speaker: _, ...rest }) => rest) } };
    expect(exportOptions(unlabelled, 'T', settings, 'txt')).toMatchObject({ title: 'T', speakers: false, timestamps: false, paragraphs: true, sourceName: 'meeting.mp3' });
    expect(exportOptions(job(), 'T', settings, 'txt').speakers).toBe(true);
    expect(exportOptions(job(), 'T', { ...settings, exportSpeakers: false }, 'txt').speakers).toBe(false);
  });
});

describe('exporting to a cloud destination', () => {
  let host: FakeHost;
  afterEach(() => host.remove());

  it.each([
    ['Q3/plan|"draft"?', 'Q3 plan draft.md'],
    ['', 'transcript.md'],
  ])('names the file after the title %j and tells where it went', async (title, fileName) => {
    host = installFakeHost({ commands: { save_to_folder: (args) => `${args.dir}/${args.fileName}` } });
    const close = vi.fn();
    expect(await exportTranscript(request('md', dropbox, { title }), close)).toBe('saved');
    expect(host.calls[0].args).toMatchObject({ dir: '/home/ann/Dropbox/Quillmere', fileName });
    expect(toasts()).toEqual([`ok: Saved to /home/ann/Dropbox/Quillmere/${fileName}`]);
    expect(close).toHaveBeenCalledOnce();
  });

  it('stays open and shows the failure of the folder write', async () => {
    host = installFakeHost({ commands: { save_to_folder: () => Promise.reject('No space left on device (os error 28)') } });
    const close = vi.fn();
    expect(await exportTranscript(request('md', dropbox), close)).toBe('failed');
    expect(toasts()).toEqual(['err: Export failed: No space left on device (os error 28)']);
    expect(close).not.toHaveBeenCalled();
  });
});

describe('printing a PDF', () => {
  it('closes the dialog first, then hands the print page to the host', async () => {
    const order: string[] = [];
    const host = installFakeHost({ shell: { print: () => order.push('print') } });
    try {
      expect(await exportTranscript(request('pdf', local), () => order.push('close'))).toBe('printing');
      expect(order).toEqual(['close', 'print']);
      expect(host.shellCalls[0].args.html).toContain('<h1 dir="auto">Meeting</h1>');
      expect(toasts()).toEqual([]);
    } finally {
      host.remove();
    }
  });
});

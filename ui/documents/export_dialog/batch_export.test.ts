// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { defaultSettings } from '../../core/settings';
import { installFakeHost, type FakeHost } from '../../core/test_host';
import { loadEnglish } from '../../core/testing/english';
import type { Destination } from '../cloud/destinations';
import { renderExport } from '../export/render';
import type { ProjectJob } from '../project';
import { fixtureTranscript } from '../test_fixture';
import { exportOptions } from './export_actions';
import { BATCH_FORMATS, batchFormat, exportBatch } from './batch_export';

const local: Destination = { id: 'local', kind: 'local', provider: 'local', label: 'This computer' };
const dropbox: Destination = { id: 'folder:/home/ann/Dropbox', kind: 'folder', provider: 'dropbox', label: 'Dropbox', path: '/home/ann/Dropbox' };

const job = (name: string): ProjectJob => ({ name, size: 1, mime: 'audio/mpeg', engine: 'groq', language: 'en', transcript: fixtureTranscript() });

beforeAll(loadEnglish);

describe('exportBatch', () => {
  let host: FakeHost | undefined;
  afterEach(() => host?.remove());

  it('writes each job under its own name into the chosen folder, in order, reporting progress', async () => {
    const written: { dir: unknown; fileName: unknown; base64: unknown }[] = [];
    host = installFakeHost({
      commands: {
        save_to_folder: (args) => {
          written.push({ dir: args.dir, fileName: args.fileName, base64: args.base64 });
          return `${args.dir}/${args.fileName}`;
        },
      },
    });
    const progress: number[] = [];
    const jobs = [job('Talk.mp3'), job('Q3/plan.wav'), job('Talk.mp3')];
    const outcome = await exportBatch(
      { jobs, format: batchFormat('srt'), destination: local, settings: { ...defaultSettings }, folder: '/exports' },
      (done) => progress.push(done),
    );
    expect(outcome).toEqual({ saved: 3, failures: [] });
    expect(progress).toEqual([0, 1, 2, 3]);
    expect(written.map(({ dir, fileName }) => [dir, fileName])).toEqual([
      ['/exports', 'Talk.srt'],
      ['/exports', 'Q3 plan.srt'],
      // The host picks "Talk (2).srt": it never writes over a file.
      ['/exports', 'Talk.srt'],
    ]);
    const expected = await renderExport('srt', jobs[0].transcript!, exportOptions(jobs[0], 'Talk', defaultSettings, 'srt'));
    expect(Buffer.from(String(written[0].base64), 'base64').toString('utf8')).toBe(expected);
  });

  it('notes each failure with its reason and goes on with the other jobs', async () => {
    let call = 0;
    host = installFakeHost({
      commands: {
        save_to_folder: (args) => (++call === 2 ? Promise.reject('No space left on device (os error 28)') : `${args.dir}/${args.fileName}`),
      },
    });
    const outcome = await exportBatch(
      { jobs: [job('a.mp3'), job('b.mp3'), job('c.mp3')], format: batchFormat('txt'), destination: dropbox, settings: { ...defaultSettings } },
      () => undefined,
    );
    expect(outcome).toEqual({ saved: 2, failures: [{ name: 'b.mp3', reason: 'No space left on device (os error 28)' }] });
  });

  it('offers every format but the PDF, and falls back to Word for a stored PDF choice', () => {
    expect(BATCH_FORMATS.map((format) => format.id)).not.toContain('pdf');
    expect(BATCH_FORMATS).toHaveLength(11);
    expect(batchFormat('pdf').id).toBe('docx');
    expect(batchFormat('vtt').id).toBe('vtt');
  });
});

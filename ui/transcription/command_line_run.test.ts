import { DEFAULT_CUE_RULES } from '../documents/export/cues';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { currentSettings, needsConsent, SAVE_DELAY_MS } from '../core/settings';
import { installFakeHost, type FakeHost } from '../core/test_host';
import { exportLabels, renderExport } from '../documents';
import { translate } from '../core/i18n';
import { fixtureTranscript } from '../documents/test_fixture';
import {
  EXIT_FAILED,
  EXIT_OK,
  EXIT_USAGE,
  outputPath,
  runCommandLine,
  summaryLine,
  type CommandLineRequest,
} from './command_line_run';
import type { Job } from './job';
import { createJobStore } from './job_store';
import { useSettings } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';

beforeAll(loadEnglish);

let host: FakeHost | undefined;
afterEach(() => host?.remove());

function request(patch: Partial<CommandLineRequest> = {}): CommandLineRequest {
  return {
    files: ['/talks/a.mp3'],
    format: 'srt',
    acceptUpload: false,
    output: { kind: 'beside' },
    settings: {},
    terminal: false,
    ...patch,
  };
}

/** Runs the request against a job list whose engine fails for names holding "broken". */
async function run(patch: Partial<CommandLineRequest>) {
  const settingsWrites: unknown[] = [];
  host = installFakeHost({
    commands: { file_size: () => 1000, settings_write: (args) => void settingsWrites.push(args) },
  });
  const jobs: Job[] = [];
  const store = createJobStore({
    settings: currentSettings,
    needsConsent,
    requestConsent: async () => 'cancel',
    transcribe: async (job) => {
      jobs.push(job);
      if (job.name.includes('broken')) throw new Error('the service refused the key');
      return fixtureTranscript();
    },
    notifyDone: () => undefined,
  });
  const out: string[] = [];
  const err: string[] = [];
  const files = new Map<string, string | Uint8Array>();
  const code = await runCommandLine(request(patch), {
    store,
    write: async (stream, text) => void (stream === 'stdout' ? out : err).push(text),
    writeFile: async (path, data) => void files.set(path, data),
    now: () => Date.parse('2026-01-02T03:04:05Z'),
  });
  await new Promise((resolve) => setTimeout(resolve, SAVE_DELAY_MS + 50));
  return { code, stdout: out.join(''), stderr: err.join(''), files, settingsWrites, jobs };
}

describe('command-line transcription', () => {
  it('places each export beside its input, in a folder or in the named file, numbering repeats', () => {
    const taken = new Set(['/out/a.srt']);
    const cases: [CommandLineRequest['output'], string, string | null][] = [
      [{ kind: 'beside' }, '/talks/a.mp3', '/talks/a.srt'],
      [{ kind: 'beside' }, '/a.b.mp3', '/a.b.srt'],
      [{ kind: 'folder', path: '/out' }, '/talks/a.mp3', '/out/a (2).srt'],
      [{ kind: 'folder', path: '/out/' }, '/talks/b.wav', '/out/b.srt'],
      [{ kind: 'file', path: '/x/y.txt' }, '/talks/a.mp3', '/x/y.txt'],
      [{ kind: 'stdout' }, '/talks/a.mp3', null],
    ];
    for (const [output, input, expected] of cases) expect(outputPath(request({ output }), input, taken)).toBe(expected);
  });

  it('writes what the export writers write, goes on after a failed file and ends with 1', async () => {
    useSettings({ engine: 'server', serverUrl: 'http://127.0.0.1:1/v1' });
    const result = await run({ files: ['/t/broken.mp3', '/t/b.mp3'], output: { kind: 'folder', path: '/o' }, timestamps: false });
    expect(result.code).toBe(EXIT_FAILED);
    expect(result.stderr).toContain('quillmere: broken.mp3: the service refused the key');
    const expected = await renderExport('srt', fixtureTranscript(), {
      title: 'b', timestamps: false, speakers: true, paragraphs: false, sourceName: 'b.mp3', labels: exportLabels(translate),
      // Subtitles follow the cue rules of the settings, as the export dialog's do.
      subtitles: { rules: { ...DEFAULT_CUE_RULES }, karaoke: false },
    });
    expect([...result.files]).toEqual([['/o/b.srt', expected]]);
  });

  it('sends text to stdout and keeps every override out of the settings file', async () => {
    useSettings({ engine: 'whisper-local' });
    const result = await run({
      engine: 'groq', format: 'txt', output: { kind: 'stdout' }, acceptUpload: true, settings: { groqKey: 'gsk_env' },
    });
    expect(result.code).toBe(EXIT_OK);
    expect(result.stdout).toContain(fixtureTranscript().segments[0].text.trim());
    expect(result.settingsWrites).toEqual([]);
  });

  it('hands --task to the job, and lets an engine that cannot translate transcribe when translating is only the default', async () => {
    useSettings({ engine: 'whisper-local' });
    const asked = await run({ task: 'translate' });
    expect(asked.code).toBe(EXIT_OK);
    expect(asked.jobs[0].task).toBe('translate');

    useSettings({ engine: 'deepgram', task: 'translate' });
    const byDefault = await run({ settings: { deepgramKey: 'k' }, acceptUpload: true });
    expect(byDefault.code, byDefault.stderr).toBe(EXIT_OK);
  });

  it('refuses before any work: unknown language, missing key, upload warning not accepted', async () => {
    const cases: [Partial<CommandLineRequest>, number, string][] = [
      [{ language: 'xx' }, EXIT_USAGE, 'unknown language xx'],
      [{ engine: 'deepgram' }, EXIT_FAILED, 'deepgram: '],
      [{ engine: 'groq', settings: { groqKey: 'gsk_x' } }, EXIT_FAILED, 'pass --accept-upload'],
      [{ task: 'summarise' }, EXIT_USAGE, 'unknown task summarise (one of: transcribe, translate)'],
      [{ task: 'translate', settings: { engine: 'assemblyai', assemblyaiKey: 'k' } }, EXIT_USAGE, 'assemblyai cannot translate (translating engines: whisper-local, groq, server, openai)'],
    ];
    for (const [patch, code, message] of cases) {
      useSettings({ consent: {} });
      const result = await run(patch);
      expect(result.code, message).toBe(code);
      expect(result.stderr).toContain(message);
      expect(result.files.size).toBe(0);
    }
  });
});

describe('the summary line', () => {
  it.each([
    [1, 300, 9.54, 0, 'quillmere: 1 file, 0.08 h of audio, 9.5 s, 0 failed\n'],
    [16, 16 * 300, 252, 1, 'quillmere: 16 files, 1.33 h of audio, 4 min 12 s, 1 failed\n'],
    [40, 40 * 3600, 3725, 2, 'quillmere: 40 files, 40.00 h of audio, 1 h 02 min, 2 failed\n'],
  ])('%i files, %i s of audio, %f s of wall time, %i failed', (files, audio, wall, failed, line) => {
    expect(summaryLine(files, audio, wall, failed)).toBe(line);
  });
});

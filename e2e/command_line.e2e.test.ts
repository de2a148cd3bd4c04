/**
 * `quillmere transcribe` as a script runs it: a real process, no window, a local OpenAI-compatible
 * service; what it writes must equal what the export writers make of the same transcript.
 * QMR_APP may point at an installed executable (the package check runs this file against it).
 */
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { translate } from '../ui/core/i18n';
import { exportLabels, renderExport, type ExportFormatId, type Transcript } from '../ui/documents';
import { loadEnglish } from '../ui/core/testing/english';
import { defaultSettings } from '../ui/core/settings';
import { subtitleLayoutOf } from '../ui/documents/export/subtitle_settings';
import { audioSeconds, startOpenAiService, type Answer, type TranscriptionCall } from '../ui/transcription/testing/fake_services';
import { spokenWav } from './audio_fixtures';
import { appEnvironment, appPath, dataDirIn } from './launch_app';
import { startLocalHub } from './local_hub';
import { syntheticGgml } from './synthetic_whisper/ggml_model';

const SPOKEN = 'The committee met on Tuesday to review the budget.';
const GROQ_KEY = 'gsk_command_line';

function heard(call: TranscriptionCall): Answer {
  const seconds = audioSeconds(call.file.bytes) ?? 0;
  const half = seconds / 2;
  return {
    status: 200,
    json: {
      language: 'english',
      duration: seconds,
      text: SPOKEN,
      segments: [
        { id: 0, start: 0, end: half, text: ' The committee met on Tuesday' },
        { id: 1, start: half, end: seconds, text: ' to review the budget.' },
      ],
    },
  };
}

interface Outcome {
  code: number | null;
  stdout: string;
  stderr: string;
}

let home: string;
let dir: string;
let speech: string;

function transcribe(args: string[], env: Record<string, string> = {}): Promise<Outcome> {
  const child = spawn(appPath, ['transcribe', ...args], { env: appEnvironment(home, env), cwd: dir });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
  child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the run did not end in time\n${stderr.slice(-3000)}`));
    }, 60_000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

function writeSettings(settings: Record<string, unknown>): string {
  const path = join(dataDirIn(home), 'settings.json');
  mkdirSync(dataDirIn(home), { recursive: true });
  writeFileSync(path, JSON.stringify(settings, null, 2));
  return path;
}

/** Every run makes a transcript of its own, whose creation time the documents show. */
function withoutDates(text: string): string {
  return text
    .replace(/\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z/g, '<date>')
    .replace(/\d{1,2}\/\d{1,2}\/\d{4}, \d{1,2}:\d{2}:\d{2}(\s|\\u8239\?)?[AP]M/g, '<date>');
}

/** What the export dialog would write for this transcript with the default choices. */
function expected(format: ExportFormatId, transcript: Transcript): Promise<string | Uint8Array> {
  return renderExport(format, transcript, {
    title: 'speech',
    timestamps: true,
    speakers: false,
    paragraphs: false,
    sourceName: 'speech.wav',
    labels: exportLabels(translate),
    // Subtitles follow the cue rules of the settings, here the defaults.
    subtitles: subtitleLayoutOf(defaultSettings, format),
  });
}

describe('quillmere transcribe', () => {
  let service: Awaited<ReturnType<typeof startOpenAiService>>;

  beforeAll(async () => {
    await loadEnglish();
    home = mkdtempSync(join(tmpdir(), 'qmr-cli-'));
    dir = join(home, 'work');
    mkdirSync(dir);
    speech = spokenWav(dir, 'speech', SPOKEN).path;
    service = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'], key: 'sk-local', respond: heard });
  });
  afterEach(() => rmSync(join(home, 'data'), { recursive: true, force: true }));
  afterAll(async () => {
    await service.close();
    rmSync(home, { recursive: true, force: true });
  });

  it('writes each text format as the export writers do, beside the input or into a folder', async () => {
    const server = { QMR_SERVER_URL: `${service.url}/v1`, QMR_SERVER_KEY: 'sk-local' };
    const project = await transcribe(['speech.wav', '--engine', 'server', '--format', 'qmr'], server);
    expect(project.code, project.stderr).toBe(0);
    expect(project.stderr).toContain(`speech.wav: written to ${join(dir, 'speech.qmr')}`);
    const transcript = JSON.parse(readFileSync(join(dir, 'speech.qmr'), 'utf8')).job.transcript as Transcript;
    expect(transcript.segments.map((segment) => segment.text.trim()).join(' ')).toBe(SPOKEN);

    const out = join(dir, 'out');
    mkdirSync(out);
    for (const format of ['txt', 'srt', 'vtt', 'json', 'md', 'html', 'csv', 'rtf'] as const) {
      const run = await transcribe([speech, '--engine=server', '--format', format, '--output', out], server);
      expect(run.code, run.stderr).toBe(0);
      const produced = readFileSync(join(out, `speech.${format}`), 'utf8');
      expect(withoutDates(produced), format).toBe(withoutDates((await expected(format, transcript)) as string));
    }
    const docx = await transcribe([speech, '--engine', 'server', '--format', 'docx', '-o', join(out, 'talk.docx')], server);
    expect(docx.code, docx.stderr).toBe(0);
    expect(readFileSync(join(out, 'talk.docx')).subarray(0, 2).toString()).toBe('PK');
    // The settings file of the app never learns what the environment gave.
    expect(existsSync(join(dataDirIn(home), 'settings.json'))).toBe(false);
  });

  // Offline, whisper.cpp's processor code is the one ggml picks for this machine: from the installed
  // package, one of its builds for each family of x86-64 processors.
  it('transcribes offline with the speech engine in the host', async () => {
    const model = syntheticGgml(join(home, 'hub'), 'tiny');
    const hub = await startLocalHub(new Map(), { repositories: { [model.repository]: model.folder } });
    try {
      writeSettings({ whisperModel: 'tiny' });
      const run = await transcribe([speech, '--engine', 'whisper-local', '--language', 'en', '--format', 'srt', '-o', '-'], {
        QMR_HUB_PREFIX: hub.prefix,
      });
      expect(run.code, run.stderr).toBe(0);
      expect(run.stdout).toMatch(/^1\n00:00:0\d,\d{3} --> 00:00:\d\d,\d{3}\n\S+/);
    } finally {
      await hub.close();
    }
  });

  it('writes to stdout, and plain progress lines when stderr is no terminal', async () => {
    writeSettings({ serverUrl: `${service.url}/v1`, serverKey: 'sk-local', engine: 'server' });
    const run = await transcribe([speech, '--format', 'srt', '--output', '-', '--no-timestamps']);
    expect(run.code, run.stderr).toBe(0);
    expect(run.stdout).toBe(
      await renderExport('srt', JSON.parse(readFileSync(join(dir, 'speech.qmr'), 'utf8')).job.transcript, {
        title: 'speech', timestamps: false, speakers: false, paragraphs: false, sourceName: 'speech.wav', labels: exportLabels(translate),
        subtitles: subtitleLayoutOf(defaultSettings, 'srt'),
      }),
    );
    expect(run.stderr).toMatch(/^speech\.wav: decoding \d+%$/m);
    expect(run.stderr).toMatch(/^speech\.wav: transcribing/m);
    expect(run.stderr).not.toContain('\u001b[');
  });

  it('fails with a clear message and exit status for a missing file, a refused key and a usage error', async () => {
    writeSettings({ serverUrl: `${service.url}/v1`, serverKey: 'sk-wrong', engine: 'server' });
    const missing = await transcribe(['missing.mp3']);
    expect(missing).toMatchObject({ code: 1, stdout: '' });
    expect(missing.stderr).toBe(`quillmere: ${join(dir, 'missing.mp3')}: No such file or directory\n`);

    const refused = await transcribe([speech]);
    expect(refused.code).toBe(1);
    expect(refused.stderr).toMatch(/^quillmere: speech\.wav: .+/m);
    expect(readdirSync(dir)).not.toContain('speech.txt');

    const usage = await transcribe([speech, '--format', 'pdf']);
    expect(usage.code).toBe(2);
    expect(usage.stderr).toMatch(/^quillmere: unknown format pdf/);
  });

  it('uploads to an online service only with the warning accepted in the app or --accept-upload', async () => {
    const groq = await startOpenAiService({ key: GROQ_KEY, respond: heard });
    try {
      const env = { QMR_API_GROQ: groq.url, QMR_GROQ_KEY: GROQ_KEY };
      const refused = await transcribe([speech, '--engine', 'groq', '-o', '-'], env);
      expect(refused.code).toBe(1);
      expect(refused.stderr).toContain('pass --accept-upload');
      expect(groq.requests).toHaveLength(0);

      const settingsPath = writeSettings({ engine: 'whisper-local' });
      const before = readFileSync(settingsPath, 'utf8');
      const accepted = await transcribe([speech, '--engine', 'groq', '--accept-upload', '-o', '-'], env);
      expect(accepted.code, accepted.stderr).toBe(0);
      expect(accepted.stdout).toContain('to review the budget.');
      expect(groq.requests).toHaveLength(1);
      // Neither the key nor the acceptance is stored.
      expect(readFileSync(settingsPath, 'utf8')).toBe(before);
    } finally {
      await groq.close();
    }
  });

  it('runs --jobs files at once against a slow server, keeps its stderr to its own lines and ends with a summary', async () => {
    const slow = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'], respond: heard, answerAfterMs: 1500 });
    try {
      const files = ['one', 'two', 'three', 'four'].map((name) => {
        const path = join(dir, `${name}.wav`);
        writeFileSync(path, readFileSync(speech));
        return path;
      });
      const out = join(dir, 'parallel');
      mkdirSync(out);
      const run = await transcribe([...files, '--engine', 'server', '--jobs', '2', '--output', out], { QMR_SERVER_URL: `${slow.url}/v1` });
      expect(run.code, run.stderr).toBe(0);
      expect(slow.mostOpen()).toBe(2);
      expect(readdirSync(out).sort()).toEqual(['four.txt', 'one.txt', 'three.txt', 'two.txt']);
      // Only the run's own lines: progress, where each file went, and the summary; none of the
      // web engine's start-up diagnostics.
      const lines = run.stderr.trimEnd().split('\n');
      expect(lines.every((line) => /^(one|two|three|four)\.wav: |^quillmere: /.test(line)), run.stderr).toBe(true);
      expect(run.stderr).not.toMatch(/sandbox|GL|graphics backend/i);
      expect(lines.filter((line) => line.includes('written to')).map((line) => line.split(':')[0])).toEqual([
        'one.wav',
        'two.wav',
        'three.wav',
        'four.wav',
      ]);
      expect(lines.at(-1)).toMatch(/^quillmere: 4 files, 0\.00 h of audio, \d+\.\d s, 0 failed$/);

      const verbose = await transcribe([files[0], '--engine', 'server', '--output', out, '--verbose'], { QMR_SERVER_URL: `${slow.url}/v1` });
      expect(verbose.code, verbose.stderr).toBe(0);
      expect(verbose.stderr.split('\n').some((line) => line !== '' && !/^(one\.wav|quillmere): /.test(line))).toBe(true);
    } finally {
      await slow.close();
    }
  }, 120_000);
  it('translates into English with --task translate, and refuses it for an engine that cannot', async () => {
    const translations = await startOpenAiService({ path: '/v1/audio/translations', models: ['whisper-1'], key: 'sk-local', respond: heard });
    try {
      const env = { QMR_SERVER_URL: `${translations.url}/v1`, QMR_SERVER_KEY: 'sk-local' };
      const run = await transcribe([speech, '--engine', 'server', '--language', 'de', '--task', 'translate', '--format', 'qmr', '-o', '-'], env);
      expect(run.code, run.stderr).toBe(0);
      expect(translations.calls).toHaveLength(1);
      expect(translations.calls[0].fields.map(([name]) => name)).toEqual(['model', 'response_format', 'temperature']);
      const job = JSON.parse(run.stdout).job;
      expect(job).toMatchObject({ engine: 'server', language: 'de', task: 'translate' });
      expect(job.transcript).toMatchObject({ engine: 'Whisper server (whisper-1) → English', language: 'en', sourceLanguage: 'de' });

      const given = await transcribe([speech, '--engine', 'deepgram', '--task', 'translate']);
      expect(given).toMatchObject({ code: 2, stdout: '' });
      expect(given.stderr).toMatch(/^quillmere: deepgram cannot translate/);
      writeSettings({ engine: 'assemblyai', assemblyaiKey: 'aai-key' });
      const fromSettings = await transcribe([speech, '--task=translate']);
      expect(fromSettings.code).toBe(2);
      expect(fromSettings.stderr).toMatch(/^quillmere: assemblyai cannot translate/m);
      const unknown = await transcribe([speech, '--task', 'summarise']);
      expect(unknown.code).toBe(2);
      expect(unknown.stderr).toMatch(/^quillmere: unknown task summarise/m);
    } finally {
      await translations.close();
    }
  });

  it('prints its usage and version', async () => {
    const help = spawn(appPath, ['--help']);
    let text = '';
    help.stdout.on('data', (chunk: Buffer) => (text += chunk.toString()));
    expect(await new Promise((resolve) => help.once('exit', resolve))).toBe(0);
    expect(text).toContain('quillmere transcribe FILE... [options]');
    const version = spawn(appPath, ['--version']);
    let line = '';
    version.stdout.on('data', (chunk: Buffer) => (line += chunk.toString()));
    await new Promise((resolve) => version.once('exit', resolve));
    expect(line).toBe('Quillmere 1.1.1\n');
  });
});

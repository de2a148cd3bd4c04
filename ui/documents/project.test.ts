// @vitest-environment jsdom
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { File as NodeFile } from 'node:buffer';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { damageText, randomJson, replaceSomewhere, seededRandom } from '../testing/fuzz';
import { writeCsv } from './export/csv';
import { writeHtml } from './export/html';
import { writeJson } from './export/json';
import { writeMarkdown } from './export/markdown';
import { writeRtf } from './export/rtf';
import { writeSubRip } from './export/subrip';
import { writeTxt } from './export/txt';
import { writeWebVtt } from './export/webvtt';
import { compactProjectPieces, joinBytes, openProjects, parseProject, projectJson, saveProject, type OpenedJob, type ProjectJob } from './project';
import { fixtureOptions, fixtureTranscript } from './test_fixture';
import { installTestHost, type TestHost } from './test_host';

const dir = mkdtempSync(join(tmpdir(), 'qmr-project-'));

function job(overrides: Partial<ProjectJob> = {}): ProjectJob {
  return {
    name: 'meeting.final.mp3',
    path: '/audio/meeting.final.mp3',
    size: 1234,
    mime: 'audio/mpeg',
    engine: 'deepgram',
    language: 'auto',
    transcript: fixtureTranscript(),
    ...overrides,
  };
}

describe('projectJson', () => {
  it('writes the fixed key orders with one space of indentation and leaves absent keys out', () => {
    const transcript = {
      createdAt: '2025-01-01T00:00:00.000Z',
      speakers: {},
      language: 'de',
      engine: 'OpenAI Whisper',
      duration: 2,
      segments: [
        { parts: [{ text: 'a', end: 1, start: 0 }, { text: 'b', end: 2, start: 1 }], text: 'a b', end: 2, start: 0, id: 'x', speaker: 'A' },
        { text: '', end: 2, start: 2, id: 'y' },
      ],
    };
    const text = projectJson({ language: 'de', engine: 'groq', mime: 'audio/wav', size: 0, name: 'n.wav', transcript });
    expect(text).toBe(
      [
        '{',
        ' "app": "Quillmere",',
        ' "format": 1,',
        ' "job": {',
        '  "name": "n.wav",',
        '  "size": 0,',
        '  "mime": "audio/wav",',
        '  "engine": "groq",',
        '  "language": "de",',
        '  "transcript": {',
        '   "segments": [',
        '    {',
        '     "id": "x",',
        '     "start": 0,',
        '     "end": 2,',
        '     "text": "a b",',
        '     "speaker": "A",',
        '     "parts": [',
        '      {',
        '       "start": 0,',
        '       "end": 1,',
        '       "text": "a"',
        '      },',
        '      {',
        '       "start": 1,',
        '       "end": 2,',
        '       "text": "b"',
        '      }',
        '     ]',
        '    },',
        '    {',
        '     "id": "y",',
        '     "start": 2,',
        '     "end": 2,',
        '     "text": ""',
        '    }',
        '   ],',
        '   "duration": 2,',
        '   "engine": "OpenAI Whisper",',
        '   "language": "de",',
        '   "speakers": {},',
        '   "createdAt": "2025-01-01T00:00:00.000Z"',
        '  }',
        ' }',
        '}',
      ].join('\n'),
    );
  });

  it('stores no status, browser file, dirty flag or project path', () => {
    const busy = { ...job(), status: 'done', dirty: true, projectPath: '/p.qmr', file: {} } as ProjectJob;
    expect(Object.keys(JSON.parse(projectJson(busy)).job)).toEqual(['name', 'path', 'size', 'mime', 'engine', 'language', 'transcript']);
  });
});

describe('parseProject', () => {
  it('gives a finished, clean job with a fresh id and the given path', () => {
    const opened = parseProject(projectJson(job()), '/p/meeting.qmr');
    expect(opened).toMatchObject({ name: 'meeting.final.mp3', status: 'done', progress: 100, dirty: false, projectPath: '/p/meeting.qmr' });
    expect(opened.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(opened.transcript).toEqual(fixtureTranscript());
    expect(parseProject(projectJson(job()))).not.toHaveProperty('projectPath');
  });

  it('does not let an id or a status stored in a file override its own', () => {
    const file = JSON.parse(projectJson(job()));
    Object.assign(file.job, { id: 'taken', status: 'transcribing', dirty: true, projectPath: '/elsewhere.qmr' });
    const opened = parseProject(JSON.stringify(file));
    expect(opened.id).not.toBe('taken');
    expect(opened).toMatchObject({ status: 'done', dirty: false });
    expect(opened).not.toHaveProperty('projectPath');
  });

  it.each([
    ['another application', '{"app":"Other","format":1,"job":{"transcript":{"segments":[]}}}'],
    ['no transcript', '{"app":"Quillmere","format":1,"job":{"name":"x"}}'],
    ['no job', '{"app":"Quillmere"}'],
    ['a transcript without segments', '{"app":"Quillmere","job":{"transcript":{}}}'],
    ['an array', '[]'],
    ['null', 'null'],
  ])('refuses %s as "not a Quillmere project"', (_, text) => {
    expect(() => parseProject(text)).toThrow(new Error('not a Quillmere project'));
  });

  it('passes the parser message on for text that is not JSON', () => {
    expect(() => parseProject('{ nope')).toThrow(SyntaxError);
  });

  it('reads a file that starts with a byte-order mark', () => {
    expect(parseProject(`\uFEFF${projectJson(job())}`).transcript).toEqual(fixtureTranscript());
  });

  it.each([
    ['a segment that is not an object', (segments: unknown[]) => segments.push(7)],
    ['a segment without a start', (segments: Record<string, unknown>[]) => delete segments[0].start],
    ['a time that is not a number', (segments: Record<string, unknown>[]) => (segments[1].end = '5.1')],
    ['a time too large for a number', (segments: Record<string, unknown>[]) => (segments[1].end = '1e999')],
    ['a text that is not a string', (segments: Record<string, unknown>[]) => (segments[2].text = null)],
  ])('refuses %s', (_, damage) => {
    const file = JSON.parse(projectJson(job()));
    damage(file.job.transcript.segments);
    expect(() => parseProject(JSON.stringify(file).replace('"end":"1e999"', '"end":1e999'))).toThrow(
      new Error('not a Quillmere project'),
    );
  });

  it('keeps the words of a segment and reads a file with fields it does not know as before', () => {
    const words = [{ start: 0, end: 0.4, text: 'Hello' }, { start: 0.5, end: 0.9, text: 'there' }];
    const withWords = job({ transcript: { ...fixtureTranscript(), segments: fixtureTranscript().segments.map((segment, index) => (index === 0 ? { ...segment, words } : segment)) } });
    const file = JSON.parse(projectJson(withWords));
    expect(Object.keys(file.job.transcript.segments[0]).at(-1)).toBe('words');
    expect(parseProject(projectJson(withWords)).transcript.segments[0].words).toEqual(words);

    const plain = JSON.parse(projectJson(job()));
    Object.assign(plain, { later: 1 });
    Object.assign(plain.job, { task: 'translate', later: { a: 1 } });
    Object.assign(plain.job.transcript, { later: [1] });
    Object.assign(plain.job.transcript.segments[0], { confidence: 0.9, later: null });
    expect(parseProject(JSON.stringify(plain)).transcript).toEqual(parseProject(projectJson(job())).transcript);
  });

  it('keeps a translation: the task beside the language, the spoken language in the transcript; older files transcribe', () => {
    const translated = job({ task: 'translate', transcript: { ...fixtureTranscript(), language: 'en', sourceLanguage: 'de' } });
    const file = JSON.parse(projectJson(translated));
    expect(Object.keys(file.job)).toEqual(['name', 'path', 'size', 'mime', 'engine', 'language', 'task', 'transcript']);
    expect(file.job.transcript).toMatchObject({ language: 'en', sourceLanguage: 'de' });
    const opened = parseProject(projectJson(translated));
    expect(opened.task).toBe('translate');
    expect(opened.transcript).toMatchObject({ language: 'en', sourceLanguage: 'de' });
    expect(new TextDecoder().decode(joinBytes(compactProjectPieces(translated)))).toBe(JSON.stringify(file));

    for (const [task, sourceLanguage] of [[undefined, undefined], ['summarise', ''], [7, 7]]) {
      const older = JSON.parse(projectJson(job()));
      Object.assign(older.job, { task });
      Object.assign(older.job.transcript, { sourceLanguage });
      const reopened = parseProject(JSON.stringify(older));
      expect(reopened.task).toBe('transcribe');
      expect(reopened.transcript).not.toHaveProperty('sourceLanguage');
    }
  });

  it('rebuilds what can be rebuilt: ids, speakers, parts and the transcript and job details', () => {
    const file = JSON.parse(projectJson(job()));
    const segments = file.job.transcript.segments;
    segments[1].id = segments[0].id;
    delete segments[2].id;
    segments[3].speaker = 4;
    segments[1].parts = [{ start: 1 }];
    segments[2].words = [{ start: 0, end: 1, text: 'a' }, { text: 'b' }];
    Object.assign(file.job.transcript, { duration: 'long', engine: 3, language: null, speakers: { A: 'Dana', B: 2 } });
    delete file.job.transcript.createdAt;
    Object.assign(file.job, { name: ['x'], size: -4, mime: {}, engine: null, path: 12, file: {}, error: 'old' });
    const opened = parseProject(JSON.stringify(file));

    const ids = opened.transcript.segments.map((segment) => segment.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids[0]).toBe('s1');
    expect(opened.transcript.segments[3]).not.toHaveProperty('speaker');
    expect(opened.transcript.segments[1]).not.toHaveProperty('parts');
    expect(opened.transcript.segments[2]).not.toHaveProperty('words');
    expect(opened.transcript).toMatchObject({ duration: 0, engine: '', language: 'auto', speakers: { A: 'Dana' }, createdAt: '' });
    expect(opened).toMatchObject({ name: '', size: 0, mime: '', engine: '', language: 'auto' });
    for (const key of ['path', 'file', 'error']) expect(opened).not.toHaveProperty(key);
  });
});

/** What the screens and the exports rely on in an opened job: the first thing that does not hold. */
function unusable(opened: OpenedJob): string | undefined {
  const { transcript } = opened;
  for (const [field, type] of [['name', 'string'], ['mime', 'string'], ['engine', 'string'], ['language', 'string'], ['size', 'number']] as const) {
    if (typeof opened[field] !== type) return `job ${field}`;
  }
  if (typeof transcript.engine !== 'string' || typeof transcript.language !== 'string') return 'transcript texts';
  if (!Number.isFinite(transcript.duration)) return 'duration';
  if (!Object.values(transcript.speakers).every((name) => typeof name === 'string')) return 'speaker names';
  const ids = new Set<string>();
  for (const segment of transcript.segments) {
    if (!Number.isFinite(segment.start) || !Number.isFinite(segment.end) || typeof segment.text !== 'string') return 'segment';
    if (typeof segment.id !== 'string' || ids.has(segment.id)) return 'segment id';
    ids.add(segment.id);
    if (segment.speaker !== undefined && typeof segment.speaker !== 'string') return 'segment speaker';
  }
  const options = fixtureOptions({ sourceName: opened.name });
  for (const write of [writeTxt, writeMarkdown, writeSubRip, writeWebVtt, writeCsv, writeJson, writeHtml, writeRtf]) {
    if (typeof write(transcript, options) !== 'string') return write.name;
  }
  if (JSON.stringify(parseProject(projectJson(opened)).transcript) !== JSON.stringify(transcript)) return 'round trip';
  return undefined;
}

describe('parseProject on files from anywhere', () => {
  const KEYS = ['app', 'format', 'job', 'name', 'path', 'size', 'mime', 'engine', 'language', 'transcript', 'segments', 'id', 'start', 'end', 'text', 'speaker', 'parts', 'words', 'duration', 'speakers', 'createdAt'];

  it('ends every damaged, reshaped or random file in a clear error or a usable job', () => {
    const random = seededRandom(2024);
    const validText = projectJson(job());
    const valid = JSON.parse(validText);
    const counts = { opened: 0, refused: 0 };
    const faults: string[] = [];
    for (let i = 0; i < 1200; i++) {
      const text = [
        () => damageText(random, validText),
        () => JSON.stringify(replaceSomewhere(random, valid, KEYS)),
        () => JSON.stringify({ app: 'Quillmere', job: randomJson(random, 4, KEYS) }),
        () => JSON.stringify(randomJson(random, 4, KEYS)),
      ][i % 4]();
      try {
        const fault = unusable(parseProject(text));
        if (fault) faults.push(`${fault}: ${text.slice(0, 300)}`);
        counts.opened++;
      } catch (error) {
        const clear = error instanceof SyntaxError || (error instanceof Error && error.message === 'not a Quillmere project');
        if (!clear) faults.push(`${String(error)}: ${text.slice(0, 300)}`);
        counts.refused++;
      }
    }
    expect(faults.slice(0, 5)).toEqual([]);
    // Both outcomes must actually be exercised for the run to mean anything.
    expect(counts.opened).toBeGreaterThan(100);
    expect(counts.refused).toBeGreaterThan(100);
  }, 30_000);
});

describe('project files on the desktop', () => {
  let host: TestHost;
  beforeEach(() => (host = installTestHost()));
  afterEach(() => host.remove());

  it('saves a project and reopens an identical transcript', async () => {
    const path = join(dir, 'round.qmr');
    host.dialogAnswers.push(path);
    expect(await saveProject(job(), 'Quillmere transcript', false)).toBe(path);
    expect(host.calls[0].args).toEqual({
      defaultPath: 'meeting.final.qmr',
      filters: [{ name: 'Quillmere transcript', extensions: ['qmr'] }],
    });

    host.dialogAnswers.push([path]);
    const [opened] = await openProjects('Quillmere transcript');
    expect(host.calls.at(-2)).toEqual({
      name: 'dialog_open',
      args: { multiple: true, filters: [{ name: 'Quillmere transcript', extensions: ['qmr'] }] },
    });
    expect(opened).toMatchObject({ status: 'done', progress: 100, dirty: false, projectPath: path });
    expect(opened.transcript).toEqual(job().transcript);
    const { id: _id, status: _s, progress: _p, dirty: _d, projectPath: _pp, ...fields } = opened;
    expect(fields).toEqual({ ...job(), task: 'transcribe' });
  });

  it('opens a project saved with a byte-order mark, which the host hands over as it is', async () => {
    const marked = join(dir, 'marked.qmr');
    writeFileSync(marked, `\uFEFF${projectJson(job())}`);
    host.dialogAnswers.push([marked]);
    const [opened] = await openProjects('P');
    expect(opened.transcript).toEqual(fixtureTranscript());
  });

  it('writes over its own project file unless asked to save as', async () => {
    const own = join(dir, 'own.qmr');
    expect(await saveProject(job({ projectPath: own }), 'Quillmere transcript', false)).toBe(own);
    expect(host.calls.map((call) => call.name)).toEqual(['write_text_file']);
    expect(readFileSync(own, 'utf8')).toBe(projectJson(job()));

    host.dialogAnswers.push(null);
    expect(await saveProject(job({ projectPath: own }), 'Quillmere transcript', true)).toBeNull();
    expect(host.calls.at(-1)?.name).toBe('dialog_save');
  });

  it('opens several projects in the chosen order, none when cancelled, and fails whole on one bad file', async () => {
    const first = join(dir, 'first.qmr');
    const second = join(dir, 'second.qmr');
    const foreign = join(dir, 'foreign.qmr');
    writeFileSync(first, projectJson(job({ name: 'first.wav' })));
    writeFileSync(second, projectJson(job({ name: 'second.wav' })));
    writeFileSync(foreign, '{"app":"Other"}');

    host.dialogAnswers.push([second, first], null, [first, foreign], [first, join(dir, 'missing.qmr')]);
    expect((await openProjects('P')).map((opened) => opened.name)).toEqual(['second.wav', 'first.wav']);
    expect(await openProjects('P')).toEqual([]);
    await expect(openProjects('P')).rejects.toThrow('not a Quillmere project');
    await expect(openProjects('P')).rejects.toBe('No such file or directory (os error 2)');
  });
});

describe('project files in a browser', () => {
  afterEach(() => vi.restoreAllMocks());

  it('opens every chosen file from an input accepting .qmr and JSON', async () => {
    let input: HTMLInputElement | undefined;
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      input = this;
      const files = [new NodeFile([projectJson(job({ name: 'a.mp3' }))], 'a.qmr'), new NodeFile([projectJson(job({ name: 'b.mp3' }))], 'b.qmr')];
      Object.defineProperty(this, 'files', { value: files });
      this.dispatchEvent(new Event('change'));
    });
    const opened = await openProjects('P');
    expect(opened.map((one) => one.name)).toEqual(['a.mp3', 'b.mp3']);
    expect(opened.every((one) => !('projectPath' in one))).toBe(true);
    expect(input).toMatchObject({ accept: '.qmr,application/json', multiple: true });
  });
});

describe('compactProjectPieces', () => {
  const compactProjectJson = (project: ProjectJob) => new TextDecoder().decode(joinBytes(compactProjectPieces(project)));
  const compactOf = (project: ProjectJob) => JSON.stringify(JSON.parse(projectJson(project)));

  it('is the project file without indentation, with and without a transcript, also after an edit', () => {
    const shuffled = job({ transcript: { ...fixtureTranscript(), segments: fixtureTranscript().segments.map((segment) => ({ ...segment, parts: [{ text: 'x', end: 1, start: 0 }] })) } });
    for (const project of [job(), job({ path: undefined, transcript: undefined }), shuffled]) {
      expect(compactProjectJson(project)).toBe(compactOf(project));
    }
    // Segments are serialised once per version: an edited segment is a new object and shows its new text.
    const before = job();
    compactProjectJson(before);
    const segments = [...before.transcript!.segments];
    segments[1] = { ...segments[1], text: 'Edited "text", ünïcödé 語.' };
    const after = job({ transcript: { ...before.transcript!, segments } });
    expect(compactProjectJson(after)).toBe(compactOf(after));
    expect(parseProject(compactProjectJson(after)).transcript.segments[1].text).toBe('Edited "text", ünïcödé 語.');
  });
});

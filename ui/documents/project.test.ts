// @vitest-environment jsdom
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { File as NodeFile } from 'node:buffer';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openProjects, parseProject, projectJson, saveProject, type ProjectJob } from './project';
import { fixtureTranscript } from './test_fixture';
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
    expect(fields).toEqual(job());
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

import { beforeAll, describe, expect, it } from 'vitest';
import { defaultSettings, type Settings } from '../core/settings';
import { baseLanguage, checkEngineKey, effectiveTask, ENGINES, isUploadEngine, makeSegment } from './engines';
import { loadEnglish } from '../core/testing/english';

beforeAll(loadEnglish);

const settings = (patch: Partial<Settings>): Settings => ({ ...defaultSettings, ...patch });

describe('the engine table', () => {
  it('lists the six engines in their on-screen order, four of them uploading', () => {
    expect(ENGINES.map((engine) => engine.id)).toEqual(['whisper-local', 'groq', 'assemblyai', 'deepgram', 'server', 'openai']);
    expect(ENGINES.filter((engine) => isUploadEngine(engine.id)).map((engine) => engine.id)).toEqual([
      'groq',
      'assemblyai',
      'deepgram',
      'openai',
    ]);
    expect(ENGINES.filter((engine) => engine.keyUrl).map((engine) => new URL(engine.keyUrl!).pathname)).toEqual([
      '/keys',
      '/dashboard/signup',
      '/signup',
      '/api-keys',
    ]);
  });
});

describe('effectiveTask', () => {
  it('translates with the four Whisper engines only, and only when asked', () => {
    const translating = ENGINES.filter((engine) => effectiveTask({ engine: engine.id, task: 'translate' }) === 'translate');
    expect(translating.map((engine) => engine.id)).toEqual(['whisper-local', 'groq', 'server', 'openai']);
    expect(effectiveTask({ engine: 'groq' })).toBe('transcribe');
    expect(effectiveTask({ engine: 'groq', task: 'transcribe' })).toBe('transcribe');
  });
});

describe('checkEngineKey', () => {
  it.each([
    ['groq', { groqKey: '   ' }, 'A Groq key is needed (free): '],
    ['openai', { openaiKey: '' }, 'An OpenAI key is needed.'],
    ['assemblyai', { assemblyaiKey: '\t' }, 'An AssemblyAI key is needed (free on sign-up).'],
    ['deepgram', { deepgramKey: '' }, 'A Deepgram key is needed (free on sign-up).'],
    ['server', { serverUrl: '127.0.0.1:8080' }, 'Enter the server address (e.g. http://127.0.0.1:8080/v1).'],
    ['server', { serverUrl: 'HTTP://127.0.0.1:8080/v1' }, 'Enter the server address (e.g. http://127.0.0.1:8080/v1).'],
  ])('reports what %s lacks', (engine, patch, message) => {
    expect(checkEngineKey(engine, settings(patch))).toMatch(new RegExp(`^${message.replace(/[.()]/g, '\\$&')}`));
  });

  it.each([
    ['groq', { groqKey: ' gsk_123 ' }],
    ['server', { serverUrl: '  https://whisper.lan/v1' }],
    ['server', { serverUrl: 'http://127.0.0.1:8080/v1' }],
    ['whisper-local', { groqKey: '', serverUrl: '' }],
  ])('reports nothing for %s once it is set up', (engine, patch) => {
    expect(checkEngineKey(engine, settings(patch))).toBeUndefined();
  });

  it('names the Groq console key page in the missing-key message', () => {
    expect(checkEngineKey('groq', settings({ groqKey: '' }))).toContain('console.groq.com/keys');
  });
});

describe('baseLanguage and makeSegment', () => {
  it.each([
    ['pt-BR', 'pt'],
    ['zh_Hans', 'zh'],
    ['EN', 'en'],
    ['auto', 'auto'],
  ])('reduces %s to %s', (code, base) => expect(baseLanguage(code)).toBe(base));

  it('trims the text and leaves out an empty speaker', () => {
    const segment = makeSegment(1, 2, '  hello ', '');
    expect(segment).toEqual({ id: expect.any(String), start: 1, end: 2, text: 'hello' });
    expect('speaker' in segment).toBe(false);
    expect(makeSegment(0, 1, 'x', 'B').speaker).toBe('B');
    expect(makeSegment(0, 1, 'x').id).not.toBe(segment.id);
  });
});

import { beforeAll, describe, expect, it } from 'vitest';
import { translate } from '../../core/i18n';
import { loadEnglish } from '../../core/testing/english';
import { jobFacts, jobHeading } from './job_facts';

beforeAll(loadEnglish);

const transcript = { segments: [], duration: 1, engine: 'Deepgram (nova-3)', language: 'en', speakers: {}, createdAt: '' };

describe('the job header', () => {
  it.each([
    ['type and size, no engine before a transcript', { name: 'talk.final.mp3', size: 1536 }, 'MP3 · 1.5 KB'],
    ['the whole name in capitals when it has no dot', { name: 'lecture', size: 2048 }, 'LECTURE · 2.0 KB'],
    ['no size when it is unknown', { name: 'clip.webm', size: 0 }, 'WEBM'],
    ['the engine once there is a transcript', { name: 'a.wav', size: 512, transcript }, 'WAV · 512 B · Deepgram (nova-3)'],
    ['nothing for a name ending in a dot', { name: 'odd.', size: 0 }, ''],
    [
      'the language spoken in a translation',
      { name: 'a.wav', size: 0, transcript: { ...transcript, engine: 'OpenAI Whisper → English', sourceLanguage: 'de' } },
      'WAV · OpenAI Whisper → English · Original language: German',
    ],
  ])('facts line: %s', (_, job, facts) => {
    expect(jobFacts(job, translate)).toBe(facts);
  });

  it('heads the view with the name without its last extension', () => {
    expect(jobHeading({ name: 'talk.final.mp3' })).toBe('talk.final');
    expect(jobHeading({ name: 'lecture' })).toBe('lecture');
  });
});

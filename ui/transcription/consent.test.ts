import { describe, expect, it } from 'vitest';
import { createConsentGate } from './consent';

function gateWithRecord() {
  const accepted = new Set<string>();
  const gate = createConsentGate({
    needsConsent: (engine) => !accepted.has(engine),
    accept: (engine) => accepted.add(engine),
  });
  const shown = () => gate.store.getState().pending?.engine ?? null;
  const answer = (value: 'accept' | 'offline' | 'cancel') => gate.store.getState().pending!.resolve(value);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { gate, accepted, shown, answer, settle };
}

describe('the consent gate', () => {
  it('asks once for all requests on one engine and gives them the same answer', async () => {
    const { gate, accepted, shown, answer, settle } = gateWithRecord();
    const first = gate.requestConsent('groq');
    const second = gate.requestConsent('groq');
    expect(second).toBe(first);
    await settle();
    expect(shown()).toBe('groq');
    answer('accept');
    expect(await Promise.all([first, second])).toEqual(['accept', 'accept']);
    expect(accepted.has('groq')).toBe(true);
    expect(shown()).toBeNull();
  });

  it('asks about different engines one after another, in the order they were asked for', async () => {
    const { gate, shown, answer, settle } = gateWithRecord();
    const groq = gate.requestConsent('groq');
    const deepgram = gate.requestConsent('deepgram');
    const openai = gate.requestConsent('openai');
    await settle();
    expect(shown()).toBe('groq');
    answer('cancel');
    expect(await groq).toBe('cancel');
    await settle();
    expect(shown()).toBe('deepgram');
    answer('offline');
    expect(await deepgram).toBe('offline');
    await settle();
    expect(shown()).toBe('openai');
    answer('accept');
    expect(await openai).toBe('accept');
  });

  it('ends a waiting question with "accept" when the engine was accepted meanwhile', async () => {
    const { gate, accepted, shown, answer, settle } = gateWithRecord();
    void gate.requestConsent('groq');
    const later = gate.requestConsent('openai');
    await settle();
    accepted.add('openai');
    answer('accept');
    expect(await later).toBe('accept');
    expect(shown()).toBeNull();
  });

  it('asks again after a cancelled question', async () => {
    const { gate, shown, answer, settle } = gateWithRecord();
    const first = gate.requestConsent('groq');
    await settle();
    answer('cancel');
    await first;
    const second = gate.requestConsent('groq');
    expect(second).not.toBe(first);
    await settle();
    expect(shown()).toBe('groq');
  });
});

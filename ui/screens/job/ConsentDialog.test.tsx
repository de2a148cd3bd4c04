// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { consentStore, type ConsentAnswer, type ConsentRequest } from '../../transcription/consent';
import { loadEnglish } from '../../core/testing/english';
import { ConsentDialog } from './ConsentDialog';
import { render, type Rendered } from '../../core/testing/test_render';

// Whole views render in jsdom; on a busy machine that takes longer than the default allows.
vi.setConfig({ testTimeout: 30_000 });

function ask(engine: string): ConsentRequest & { answers: ConsentAnswer[] } {
  const answers: ConsentAnswer[] = [];
  const request = {
    engine,
    answers,
    promise: Promise.resolve('cancel' as ConsentAnswer),
    resolve: vi.fn((answer: ConsentAnswer) => {
      answers.push(answer);
      consentStore.setState({ pending: null });
    }),
  };
  consentStore.setState({ pending: request });
  return request;
}

let view: Rendered;
const box = () => document.querySelector<HTMLInputElement>('.consent-check input')!;

beforeEach(async () => {
  loadEnglish();
  view = await render(<ConsentDialog />);
});
afterEach(() => {
  consentStore.setState({ pending: null });
  view.unmount();
});

describe('the consent dialog', () => {
  it('shows only while a question is pending, naming the engine', async () => {
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    ask('assemblyai');
    await view.settle();
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('You chose an online AI service (AssemblyAI).');
    expect(document.querySelector('.consent-band')?.textContent).toBe('Warning: the audio file will be uploaded online');
  });

  it('can only be left by answering: no close button, Escape and backdrop clicks do nothing', async () => {
    const request = ask('groq');
    await view.settle();
    expect(view.maybeButton('Close')).toBeUndefined();
    await view.key({ key: 'Escape' });
    await view.click(document.querySelector('.dialog-backdrop')!);
    expect(request.resolve).not.toHaveBeenCalled();
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
  });

  it('accepts only while the box is ticked, and asks the next question unticked', async () => {
    const first = ask('groq');
    await view.settle();
    const accept = view.button('I accept, upload the file');
    expect(accept.disabled).toBe(true);
    await view.click(box());
    expect(accept.disabled).toBe(false);
    await view.click(box());
    expect(accept.disabled).toBe(true);
    await view.click(box());
    await view.click(accept);
    expect(first.answers).toEqual(['accept']);

    const second = ask('deepgram');
    await view.settle();
    expect(box().checked).toBe(false);
    expect(view.button('I accept, upload the file').disabled).toBe(true);
    await view.click(view.button('Use offline Whisper'));
    expect(second.answers).toEqual(['offline']);

    const third = ask('openai');
    await view.settle();
    await view.click(box());
    await view.click(view.button('Cancel'));
    expect(third.answers).toEqual(['cancel']);
  });

  it('unticks the box on any answer, also when the next question replaces this one at once', async () => {
    const first = ask('groq');
    await view.settle();
    await view.click(box());
    // The gate hands the dialog the next engine's question without a moment of "no question".
    first.resolve = vi.fn(() => consentStore.setState({ pending: { ...first, engine: 'openai' } }));
    await view.click(view.button('Cancel'));
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('(OpenAI)');
    expect(box().checked).toBe(false);
  });
});

/**
 * The transcript editor driven as a user would, through the mouse and the keyboard. The same
 * scenarios run in a plain browser and in the desktop app; only where the audio comes from differs.
 */
import type { ElementHandle, KeyInput, Page } from 'puppeteer-core';
import { expect, it } from 'vitest';
import type { Segment, Transcript } from '../ui/documents/transcript';

/** Where a job's audio comes from: a path (desktop), an address to fetch into a browser file, or nothing. */
export type AudioOrigin = { path: string } | { url: string } | Record<string, never>;

export interface EditorSession {
  page: Page;
  /** The spoken test file, about 13.6 s long. */
  audio: AudioOrigin;
  /** A file that existed when the job was made and has been moved away since (desktop only). */
  movedAudio?: AudioOrigin;
}

let jobCount = 0;

export function transcriptOf(segments: Segment[], overrides: Partial<Transcript> = {}): Transcript {
  return { segments, duration: 13.6, engine: 'Deepgram', language: 'en', speakers: {}, createdAt: '2025-01-01T00:00:00.000Z', ...overrides };
}

/** Shows the transcript in the editor as the only job; returns the job's id. */
export async function showTranscript(page: Page, transcript: Transcript, audio: AudioOrigin): Promise<string> {
  const id = `editor-job-${++jobCount}`;
  await page.evaluate(
    async (id, transcript, audio) => {
      const store = window.__qmrTest!.jobStore.getState();
      for (const job of store.jobs) store.remove(job.id);
      const media: { path?: string; file?: File } = {};
      if ('path' in audio) media.path = audio.path;
      if ('url' in audio) {
        const bytes = await (await fetch(audio.url)).arrayBuffer();
        media.file = new File([bytes], 'talk.wav', { type: 'audio/wav' });
      }
      store.addJobs([
        { id, name: 'talk.wav', size: 1, mime: 'audio/wav', status: 'done', progress: 100, engine: 'deepgram', language: 'en', transcript, ...media },
      ]);
    },
    id,
    transcript,
    audio as Record<string, string>,
  );
  await page.waitForSelector('.transcript-editor');
  return id;
}

export async function currentTranscript(page: Page, id: string): Promise<Transcript> {
  return page.evaluate((id) => window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!.transcript!, id);
}

async function texts(page: Page, id: string): Promise<string[]> {
  return (await currentTranscript(page, id)).segments.map((segment) => segment.text);
}

function textArea(page: Page, segmentId: string): Promise<ElementHandle<HTMLTextAreaElement>> {
  return page.waitForSelector(`.segment-row[data-id="${segmentId}"] textarea`) as Promise<ElementHandle<HTMLTextAreaElement>>;
}

/** Clicks into a row's text and moves the caret to that position with the arrow keys. */
async function caretAt(page: Page, segmentId: string, position: number): Promise<void> {
  await (await textArea(page, segmentId)).click();
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
  for (let step = 0; step < position; step++) await page.keyboard.press('ArrowRight');
}

async function chord(page: Page, keys: KeyInput[], key: KeyInput): Promise<void> {
  for (const held of keys) await page.keyboard.down(held);
  await page.keyboard.press(key);
  for (const held of [...keys].reverse()) await page.keyboard.up(held);
}

/** Where the caret stands: the row's segment id and the position in its text. */
async function caret(page: Page): Promise<{ id: string | undefined; position: number }> {
  return page.evaluate(() => {
    const area = document.activeElement as HTMLTextAreaElement;
    return { id: area.closest<HTMLElement>('.segment-row')?.dataset.id, position: area.selectionStart };
  });
}

/** Moves the focus out of every field, as a click on an empty part of the window does. */
async function leaveFields(page: Page): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

async function audioState(page: Page): Promise<{ paused: boolean; time: number }> {
  return page.evaluate(() => {
    const audio = document.querySelector('audio')!;
    return { paused: audio.paused, time: audio.currentTime };
  });
}

async function waitForPlayable(page: Page): Promise<void> {
  await page.waitForFunction(() => (document.querySelector('audio')?.readyState ?? 0) >= 1, { timeout: 30_000 });
}

const seg = (id: string, start: number, end: number, text: string, speaker?: string): Segment =>
  speaker === undefined ? { id, start, end, text } : { id, start, end, text, speaker };

const dialogue = () =>
  transcriptOf([
    seg('s1', 0, 2, 'Hello there.', 'A'),
    seg('s2', 2.5, 4, 'General Kenobi.', 'B'),
    seg('s3', 4, 6.5, 'You are a bold one.', 'A'),
    seg('s4', 6.5, 9, 'Price (approx.) is 5.50 dollars.', 'B'),
    seg('s5', 9, 13, 'Back to you, PRICE watchers: 5x50.', 'A'),
  ]);

/** The scenarios every mode runs; `session` is called inside each test. */
export function editorScenarios(session: () => EditorSession): void {
  it('splits at the caret with Enter, restoring the times of a former join, and refuses splits at the edges', async () => {
    const { page, audio } = session();
    const id = await showTranscript(page, dialogue(), audio);

    await page.hover('.segment-row[data-id="s1"]');
    await page.click('.segment-row[data-id="s1"] button[aria-label="Merge with next segment"]');
    await expect.poll(() => texts(page, id)).toEqual(['Hello there. General Kenobi.', 'You are a bold one.', 'Price (approx.) is 5.50 dollars.', 'Back to you, PRICE watchers: 5x50.']);

    await caretAt(page, 's1', 'Hello there.'.length);
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await currentTranscript(page, id)).segments.length).toBe(5);
    const [first, second] = (await currentTranscript(page, id)).segments;
    expect(first).toMatchObject({ id: 's1', start: 0, end: 2, text: 'Hello there.', speaker: 'A' });
    expect(second).toMatchObject({ start: 2.5, end: 4, text: 'General Kenobi.', speaker: 'A' });
    expect(await caret(page)).toEqual({ id: second.id, position: 0 });

    // Elsewhere the time divides in proportion to the caret.
    for (let step = 0; step < 'General '.length; step++) await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await currentTranscript(page, id)).segments.length).toBe(6);
    const pieces = (await currentTranscript(page, id)).segments.slice(1, 3);
    expect(pieces.map((piece) => piece.text)).toEqual(['General', 'Kenobi.']);
    expect(pieces[1].start).toBeCloseTo(2.5 + (1.5 * 8) / 15, 6);

    // At the very start or end of a text nothing is split; Shift+Enter breaks the line instead.
    await caretAt(page, 's3', 0);
    await page.keyboard.press('Enter');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await chord(page, ['Shift'], 'Enter');
    await page.keyboard.type('Yes.');
    await expect.poll(() => texts(page, id)).toContain('You are a bold one.\nYes.');
    expect((await currentTranscript(page, id)).segments).toHaveLength(6);
  });

  it('merges a row into the previous one with Backspace at its start, but not the first row', async () => {
    const { page, audio } = session();
    const id = await showTranscript(page, dialogue(), audio);
    const before = await texts(page, id);

    await caretAt(page, 's1', 0);
    await page.keyboard.press('Backspace');
    expect(await texts(page, id)).toEqual(before);

    await caretAt(page, 's2', 0);
    await page.keyboard.press('Backspace');
    await expect.poll(async () => (await currentTranscript(page, id)).segments[0]).toMatchObject({
      id: 's1',
      start: 0,
      end: 4,
      speaker: 'A',
      text: 'Hello there. General Kenobi.',
    });
    expect(await caret(page)).toEqual({ id: 's1', position: 'Hello there. '.length });

    // A selection from the start erases text as usual instead of merging.
    await caretAt(page, 's3', 0);
    await chord(page, ['Shift'], 'ArrowRight');
    await page.keyboard.press('Backspace');
    await expect.poll(() => texts(page, id)).toContain('ou are a bold one.');
  });

  it('replaces all literal occurrences ignoring case, counts them, and keeps "$&" as typed', async () => {
    const { page, audio } = session();
    const id = await showTranscript(page, dialogue(), audio);
    await (await textArea(page, 's1')).click();

    await chord(page, ['Control'], 'f');
    await page.waitForSelector('.find-bar');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Search the text…');
    await page.keyboard.type('(APPROX.)');
    await page.waitForFunction(() => document.querySelector('.find-count')?.textContent === '1 segments');
    expect(await page.$$eval('.segment-match', (rows) => rows.map((row) => (row as HTMLElement).dataset.id))).toEqual(['s4']);

    await page.keyboard.press('Tab');
    await page.keyboard.type('$&-ish');
    await page.keyboard.press('Enter');
    await expect.poll(() => texts(page, id)).toContain('Price $&-ish is 5.50 dollars.');
    await page.waitForFunction(() => [...document.querySelectorAll('.toast')].some((toast) => toast.textContent === '1 replacements'));

    // A dot matches only a dot; case is ignored; Ctrl+F on an open bar changes nothing.
    await page.click('.find-field', { clickCount: 3 });
    await page.keyboard.type('5.50');
    await chord(page, ['Control'], 'f');
    expect(await page.$('.find-bar')).not.toBeNull();
    await page.evaluate(() => {
      const replace = document.querySelectorAll<HTMLInputElement>('.find-field')[1];
      replace.focus();
      replace.select();
    });
    await page.keyboard.type('6');
    await page.click('.find-bar .editor-button');
    await expect.poll(() => texts(page, id)).toContain('Price $&-ish is 6 dollars.');
    expect(await texts(page, id)).toContain('Back to you, PRICE watchers: 5x50.');

    await page.click('.find-field', { clickCount: 3 });
    await page.keyboard.type('price');
    await page.click('.find-bar .editor-button');
    await expect.poll(() => texts(page, id)).toContain('Back to you, 6 watchers: 5x50.');
    expect(await page.$eval('.find-bar .editor-button', (button) => (button as HTMLButtonElement).disabled)).toBe(true);
  });

  it('assigns speakers by hand, adds and names one, and removes a row speaker with "—"', async () => {
    const { page, audio } = session();
    const id = await showTranscript(page, transcriptOf([seg('a', 0, 3, 'First line.'), seg('b', 3, 6, 'Second line.')]), audio);
    expect(await page.$('.segment-speaker')).toBeNull();

    await page.click('.chip::-p-text(Speakers)');
    await page.waitForSelector('.speakers-panel');
    expect(await page.$eval('.speakers-panel', (panel) => panel.textContent)).toContain('This transcript does not tell speakers apart.');
    await page.click('.speakers-panel .editor-button');
    await expect.poll(async () => (await currentTranscript(page, id)).segments.map((segment) => segment.speaker)).toEqual(['A', 'A']);
    expect(await page.$eval('.speaker-entry input', (input) => (input as HTMLInputElement).placeholder)).toBe('Speaker A');
    expect(await page.$eval('.chip::-p-text(Speakers)', (chip) => chip.textContent)).toBe('Speakers (1)');

    await page.click('.speakers-panel .editor-button');
    await expect.poll(async () => (await currentTranscript(page, id)).speakers).toEqual({ B: '' });
    await page.type('.speaker-entry:nth-of-type(2) input', 'Bea ');
    await expect.poll(async () => (await currentTranscript(page, id)).speakers).toEqual({ B: 'Bea ' });
    expect(await page.$$eval('.segment-row[data-id="a"] option', (options) => options.map((option) => option.textContent))).toEqual([
      'Speaker A',
      'Bea',
      '—',
    ]);

    await page.select('.segment-row[data-id="a"] select', 'B');
    await page.select('.segment-row[data-id="b"] select', '');
    await expect.poll(async () => (await currentTranscript(page, id)).segments).toEqual([
      { id: 'a', start: 0, end: 3, text: 'First line.', speaker: 'B' },
      { id: 'b', start: 3, end: 6, text: 'Second line.' },
    ]);
  });

  it('hands typing to the transcript at a pause or before anything reads it, and undoes it word by word', async () => {
    const { page, audio } = session();
    const id = await showTranscript(page, dialogue(), audio);
    const shown = (segmentId: string) => page.$eval(`.segment-row[data-id="${segmentId}"] textarea`, (area) => (area as HTMLTextAreaElement).value);

    await caretAt(page, 's1', 'Hello there.'.length);
    await page.keyboard.type(' Nice to meet you');
    // The shortcut reads the transcript, so it first takes what was typed.
    await chord(page, ['Control'], 'z');
    expect((await texts(page, id))[0]).toBe('Hello there. Nice to meet ');
    expect(await shown('s1')).toBe('Hello there. Nice to meet ');
    await chord(page, ['Control'], 'z');
    expect(await shown('s1')).toBe('Hello there. Nice to ');

    // A click anywhere hands the typing over before its own action runs.
    await page.keyboard.type('see');
    await page.click('.segment-row[data-id="s3"] .segment-time');
    expect((await texts(page, id))[0]).toBe('Hello there. Nice to see');

    // A row grows with its text at once, before the transcript has it: no line is hidden.
    await caretAt(page, 's4', 0);
    const aside = 'A long aside that needs more room than one line offers, '.repeat(4);
    await page.keyboard.type(aside);
    expect(await page.$eval('.segment-row[data-id="s4"] textarea', (area) => area.scrollHeight - area.clientHeight)).toBeLessThanOrEqual(0);

    // A row takes the writing direction of its first letter as soon as it is typed.
    const direction = () => page.$eval('.segment-row[data-id="s5"] textarea', (area) => getComputedStyle(area).direction);
    expect(await direction()).toBe('ltr');
    await caretAt(page, 's5', 0);
    await page.keyboard.type('مرحبا ');
    expect(await direction()).toBe('rtl');

    // Left alone, typing reaches the transcript once it pauses.
    await caretAt(page, 's2', 'General'.length);
    await page.keyboard.type(' Grievous, not');
    await expect.poll(() => texts(page, id)).toEqual([
      'Hello there. Nice to see',
      'General Grievous, not Kenobi.',
      'You are a bold one.',
      `${aside}Price (approx.) is 5.50 dollars.`,
      'مرحبا Back to you, PRICE watchers: 5x50.',
    ]);
  });

  it('undoes and redoes a split, a merge, a delete and a replace-all, step by step', async () => {
    const { page, audio } = session();
    const original = dialogue();
    const id = await showTranscript(page, original, audio);

    await caretAt(page, 's3', 'You are'.length);
    await page.keyboard.press('Enter');
    await caretAt(page, 's2', 0);
    await page.keyboard.press('Backspace');
    await page.hover('.segment-row[data-id="s4"]');
    await page.click('.segment-row[data-id="s4"] button[aria-label="Delete segment"]');
    await chord(page, ['Control'], 'f');
    await page.keyboard.type('you');
    await page.keyboard.press('Tab');
    await page.keyboard.type('thou');
    await page.keyboard.press('Enter');
    await expect.poll(() => texts(page, id)).toEqual(['Hello there. General Kenobi.', 'thou are', 'a bold one.', 'Back to thou, PRICE watchers: 5x50.']);
    const edited = await currentTranscript(page, id);

    await leaveFields(page);
    const steps: string[][] = [];
    for (let step = 0; step < 4; step++) {
      await chord(page, ['Control'], 'z');
      steps.push(await texts(page, id));
    }
    expect(steps).toEqual([
      ['Hello there. General Kenobi.', 'You are', 'a bold one.', 'Back to you, PRICE watchers: 5x50.'],
      ['Hello there. General Kenobi.', 'You are', 'a bold one.', 'Price (approx.) is 5.50 dollars.', 'Back to you, PRICE watchers: 5x50.'],
      ['Hello there.', 'General Kenobi.', 'You are', 'a bold one.', 'Price (approx.) is 5.50 dollars.', 'Back to you, PRICE watchers: 5x50.'],
      original.segments.map((segment) => segment.text),
    ]);
    expect(await currentTranscript(page, id)).toEqual(original);
    expect(await page.evaluate((id) => window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!.dirty, id)).toBe(true);

    await leaveFields(page);
    await chord(page, ['Control', 'Shift'], 'z');
    await chord(page, ['Control'], 'y');
    await page.click('button[aria-label="Redo"]');
    await page.click('button[aria-label="Redo"]');
    await expect.poll(() => currentTranscript(page, id)).toEqual(edited);
    expect(await page.$eval('button[aria-label="Redo"]', (button) => (button as HTMLButtonElement).disabled)).toBe(true);
  });

  it('offers "Group into blocks" only when it would join something, and the grouping can be undone', async () => {
    const { page, audio } = session();
    await showTranscript(page, dialogue(), audio);
    // Speakers alternate on every segment: nothing to join.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    expect(await page.$('.chip::-p-text(Group into blocks)')).toBeNull();

    const turns = transcriptOf([seg('t1', 0, 2, 'Hello there.', 'A'), seg('t2', 2, 4, 'How are you?', 'A'), seg('t3', 4, 6, 'Fine.', 'B')]);
    const id = await showTranscript(page, turns, audio);
    // Known as the editor opens, not a moment later.
    expect(await page.$('.chip::-p-text(Group into blocks)')).not.toBeNull();
    await page.click('.chip::-p-text(Group into blocks)');
    await expect.poll(() => texts(page, id)).toEqual(['Hello there. How are you?', 'Fine.']);
    await page.waitForFunction(() => [...document.querySelectorAll('.toast')].some((toast) => toast.textContent === '2 blocks'));
    await page.waitForFunction(() => !document.querySelector('.chip[title="Joins sentences into paragraphs by speaker turn or at pauses"]'));

    await leaveFields(page);
    await chord(page, ['Control'], 'z');
    await expect.poll(() => currentTranscript(page, id)).toEqual(turns);
  });

  it('toggles playback with the space bar only outside text fields, choices and buttons, and seeks from a time button', async () => {
    const { page, audio } = session();
    await showTranscript(page, dialogue(), audio);
    await waitForPlayable(page);

    await leaveFields(page);
    await page.keyboard.press('Space');
    await expect.poll(async () => (await audioState(page)).paused).toBe(false);
    expect(await page.$eval('.player-play', (button) => button.getAttribute('aria-label'))).toBe('Pause');
    await page.keyboard.press('Space');
    await expect.poll(async () => (await audioState(page)).paused).toBe(true);

    // Fields, choices and buttons keep their own space bar (a time button seeks, and only that).
    for (const field of ['.segment-row[data-id="s2"] textarea', '.player-speed', '.chip input[type="checkbox"]', '.segment-row[data-id="s1"] .segment-time']) {
      await page.focus(field);
      await page.keyboard.press('Space');
      expect((await audioState(page)).paused).toBe(true);
    }

    await page.click('.segment-row[data-id="s3"] .segment-time');
    await expect.poll(async () => (await audioState(page)).time).toBeCloseTo(4, 1);
    await page.waitForSelector('.segment-row[data-id="s3"].segment-active');
  });

  it('keeps the row being heard in view while playing, but never moves the list under a typing user', async () => {
    const { page, audio } = session();
    const count = 400;
    const long = transcriptOf(
      Array.from({ length: count }, (_, index) => seg(`r${index}`, (index * 13) / count, ((index + 1) * 13) / count, `Row ${index} of the long transcript.`)),
    );
    await showTranscript(page, long, audio);
    await waitForPlayable(page);
    const scrollTop = () => page.evaluate(() => document.querySelector('.transcript-editor')!.closest('.job-view')!.scrollTop);

    await page.click('.player-play');
    // The active row travels down the list and the list follows it.
    await page.waitForFunction(
      () => {
        const row = document.querySelector('.segment-active');
        const index = Number(row?.getAttribute('data-id')?.slice(1) ?? 0);
        const box = row?.getBoundingClientRect();
        return index > 40 && box !== undefined && box.top > 0 && box.bottom < window.innerHeight;
      },
      { timeout: 30_000 },
    );
    expect(await scrollTop()).toBeGreaterThan(500);

    // Typing in the row being heard, which the list holds in the middle of the view: the active row
    // moves on, the list stays where it is.
    for (let attempt = 0; attempt < 10; attempt++) {
      // The rows glide under the pointer while the list follows: a click may land between two texts.
      const spot = await page.evaluate(() => {
        const box = document.querySelector('.segment-active textarea')?.getBoundingClientRect();
        return box ? { x: box.left + 40, y: box.top + box.height / 2 } : { x: 0, y: 0 };
      });
      await page.mouse.click(spot.x, spot.y);
      if (await page.evaluate(() => document.activeElement?.tagName === 'TEXTAREA')) break;
    }
    expect(await page.evaluate(() => document.activeElement?.tagName)).toBe('TEXTAREA');
    expect((await audioState(page)).paused).toBe(false);
    const heldAt = await scrollTop();
    const activeBefore = await page.evaluate(() => document.querySelector('.segment-active')?.getAttribute('data-id'));
    for (const letter of 'typing along') {
      await page.keyboard.type(letter);
      await new Promise((resolve) => setTimeout(resolve, 80));
    }
    await page.waitForFunction((before) => document.querySelector('.segment-active')?.getAttribute('data-id') !== before, {}, activeBefore);
    expect(Math.abs((await scrollTop()) - heldAt)).toBeLessThan(2);
    await page.click('.player-play');
  });
}

/** A job whose audio is gone (or never was) still opens: the player says so and editing works. */
export function unavailableAudioScenario(session: () => EditorSession, origin: () => AudioOrigin): void {
  it('says "audio unavailable (file moved?)" when the audio cannot be played, and editing still works', async () => {
    const { page } = session();
    const id = await showTranscript(page, dialogue(), origin());
    await page.waitForFunction(() => document.querySelector('.player-unavailable')?.textContent === 'audio unavailable (file moved?)', {
      timeout: 30_000,
    });
    expect(await page.$eval('.player-play', (button) => (button as HTMLButtonElement).disabled)).toBe(true);
    expect(await page.$eval('.player-speed', (choice) => (choice as HTMLSelectElement).disabled)).toBe(false);

    await caretAt(page, 's1', 'Hello there'.length);
    await page.keyboard.type(', friend');
    await expect.poll(() => texts(page, id)).toContain('Hello there, friend.');
  });
}

/** A file that is there but in a format the web view cannot play (WMA): the player says so, and editing works. */
export function unplayableFormatScenario(session: () => EditorSession, origin: () => AudioOrigin): void {
  it('says the audio format cannot be played here rather than that the file moved, and editing still works', async () => {
    const { page } = session();
    const id = await showTranscript(page, dialogue(), origin());
    await page.waitForFunction(
      () => document.querySelector('.player-unavailable')?.textContent === 'this audio format cannot be played here; editing works',
      { timeout: 30_000 },
    );
    expect(await page.$eval('.player-play', (button) => (button as HTMLButtonElement).disabled)).toBe(true);

    await caretAt(page, 's2', 'General'.length);
    await page.keyboard.type(' Grievous');
    await expect.poll(() => texts(page, id)).toContain('General Grievous Kenobi.');
  });
}

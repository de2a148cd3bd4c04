/**
 * The waveform timeline under the player, driven with the mouse and the keyboard. The same
 * scenarios run in a plain browser (peaks computed in the page) and in the desktop app (peaks from
 * the host); only where the audio comes from differs.
 */
import type { Page } from 'puppeteer-core';
import { expect, it } from 'vitest';
import { currentTranscript, showTranscript, transcriptOf, type EditorSession } from './transcript_editor';

const TRACK = '.timeline-track';

function segments() {
  return transcriptOf([
    { id: 't1', start: 0.5, end: 3, text: 'Hello there.', speaker: 'A' },
    { id: 't2', start: 3.5, end: 7, text: 'General Kenobi.', speaker: 'B' },
    { id: 't3', start: 7.5, end: 12, text: 'You are a bold one.', speaker: 'A' },
  ]);
}

/** The seconds the timeline shows: its left edge and its width. */
async function view(page: Page): Promise<{ start: number; span: number }> {
  const [start, span] = (await page.$eval(TRACK, (track) => (track as HTMLElement).dataset.view ?? '0 0')).split(' ').map(Number);
  return { start, span };
}

async function trackBox(page: Page): Promise<{ x: number; y: number; width: number; height: number }> {
  const box = await (await page.$(TRACK))!.boundingBox();
  return box!;
}

async function xOfTime(page: Page, time: number): Promise<number> {
  const box = await trackBox(page);
  const shown = await view(page);
  return box.x + ((time - shown.start) / shown.span) * box.width;
}

const playhead = (page: Page) => page.evaluate(() => document.querySelector('audio')!.currentTime);

/** Whether the waveform has been drawn: wave-coloured pixels in the band below the ruler. */
async function waveDrawn(page: Page): Promise<boolean> {
  return page.$eval(`${TRACK} .timeline-base`, (canvas) => {
    const element = canvas as HTMLCanvasElement;
    const context = element.getContext('2d')!;
    const middle = Math.floor(element.height * 0.6);
    const row = context.getImageData(0, middle, element.width, 1).data;
    const first = [row[0], row[1], row[2]];
    let differing = 0;
    for (let at = 0; at < row.length; at += 4) if (row[at] !== first[0] || row[at + 1] !== first[1] || row[at + 2] !== first[2]) differing += 1;
    return differing > element.width / 20;
  });
}

export function timelineScenarios(session: () => EditorSession): void {
  it('shows the waveform with the segments for a job, and a click seeks there', async () => {
    const { page, audio } = session();
    await showTranscript(page, segments(), audio);
    const track = await page.waitForSelector(`${TRACK}[data-wave="ready"]`, { timeout: 30_000 });
    expect(await track!.evaluate((element) => [element.getAttribute('role'), element.getAttribute('aria-label')])).toEqual(['slider', 'Timeline']);
    expect(await view(page)).toEqual({ start: 0, span: 13.6 });
    await expect.poll(() => waveDrawn(page)).toBe(true);

    const box = await trackBox(page);
    await page.mouse.click(await xOfTime(page, 9), box.y + box.height * 0.7);
    await expect.poll(() => playhead(page)).toBeCloseTo(9, 0);
    // The segment being heard is marked in the list too.
    await expect.poll(() => page.$eval('.segment-row[data-id="t3"]', (row) => row.className)).toContain('active');
  });

  it('seeks on a click in the quiet between two segments, also just before a line where its edge can be taken', async () => {
    const { page, audio } = session();
    const id = await showTranscript(page, segments(), audio);
    await page.waitForSelector(`${TRACK}[data-wave="ready"]`, { timeout: 30_000 });
    const box = await trackBox(page);
    const y = box.y + box.height * 0.7;
    // The middle of the pause after the first line, and four pixels before the second starts (inside
    // the reach of its edge, where a drag would retime it).
    for (const x of [await xOfTime(page, 3.25), (await xOfTime(page, 3.5)) - 4]) {
      await page.mouse.click(await xOfTime(page, 10), y);
      await expect.poll(() => playhead(page)).toBeCloseTo(10, 0);
      await page.mouse.click(x, y);
      const shown = await view(page);
      await expect.poll(() => playhead(page)).toBeCloseTo(shown.start + ((x - box.x) / box.width) * shown.span, 1);
      expect(await page.$$eval('.segment-row.active', (rows) => rows.length)).toBe(0);
    }
    expect((await currentTranscript(page, id)).segments).toEqual(segments().segments);
  });

  it('retimes a segment by dragging its edge, as one undo step that marks the job unsaved', async () => {
    const { page, audio } = session();
    const id = await showTranscript(page, segments(), audio);
    await page.waitForSelector(`${TRACK}[data-wave="ready"]`, { timeout: 30_000 });
    const box = await trackBox(page);
    const y = box.y + box.height * 0.7;

    // The second segment's start, from 3.5 s to about 5.3 s, dragged freely (Alt: no snap to quiet).
    await page.keyboard.down('Alt');
    await page.mouse.move(await xOfTime(page, 3.5), y);
    await page.mouse.down();
    for (const time of [4, 4.5, 5.3]) await page.mouse.move(await xOfTime(page, time), y);
    await page.mouse.up();
    await page.keyboard.up('Alt');
    await expect.poll(async () => (await currentTranscript(page, id)).segments[1].start).toBeCloseTo(5.3, 1);
    const moved = await currentTranscript(page, id);
    expect(moved.segments[1].end).toBe(7);
    expect(await page.$eval('.segment-row[data-id="t2"] .segment-time', (button) => button.textContent)).toBe('0:05');
    expect(await page.evaluate((id) => window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!.dirty, id)).toBe(true);

    // An edge never crosses its neighbour: the first segment's end stops at the second's start.
    await page.mouse.move(await xOfTime(page, 3), y);
    await page.mouse.down();
    await page.mouse.move(await xOfTime(page, 6.5), y, { steps: 4 });
    await page.mouse.up();
    const secondStart = (await currentTranscript(page, id)).segments[1].start;
    await expect.poll(async () => (await currentTranscript(page, id)).segments[0].end).toBe(secondStart);

    // Each drag is one step back.
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await expect.poll(async () => (await currentTranscript(page, id)).segments[0].end).toBe(3);
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await expect.poll(async () => (await currentTranscript(page, id)).segments).toEqual(segments().segments);
  });

  it('zooms with + and − and the wheel around the playhead, keeping it in view; arrows move it, the space bar plays', async () => {
    const { page, audio } = session();
    await showTranscript(page, segments(), audio);
    await page.waitForSelector(`${TRACK}[data-wave="ready"]`, { timeout: 30_000 });
    const box = await trackBox(page);
    await page.mouse.click(await xOfTime(page, 11), box.y + box.height * 0.7);
    await expect.poll(() => playhead(page)).toBeCloseTo(11, 0);

    await page.keyboard.press('+');
    await page.keyboard.press('+');
    const zoomed = await view(page);
    expect(zoomed.span).toBeCloseTo(13.6 / 1.5 / 1.5, 2);
    const time = await playhead(page);
    expect(time).toBeGreaterThanOrEqual(zoomed.start);
    expect(time).toBeLessThanOrEqual(zoomed.start + zoomed.span);
    // Never closer than about five seconds across.
    for (let press = 0; press < 5; press++) await page.keyboard.press('+');
    expect((await view(page)).span).toBe(5);
    await page.click('button[aria-label="Zoom out"]');
    expect((await view(page)).span).toBe(7.5);

    // The wheel zooms around the pointer.
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel({ deltaY: 400 });
    await expect.poll(async () => (await view(page)).span).toBeGreaterThan(7.5);

    // Arrows move the playhead by a twentieth of the view; the view follows it.
    await page.focus(TRACK);
    await page.keyboard.press('Home');
    await expect.poll(() => playhead(page)).toBe(0);
    const before = await view(page);
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => playhead(page)).toBeCloseTo(before.span / 20, 2);
    expect((await view(page)).start).toBe(0);

    // The space bar plays and pauses from the timeline too.
    const paused = () => page.evaluate(() => document.querySelector('audio')!.paused);
    await page.keyboard.press(' ');
    await expect.poll(paused).toBe(false);
    await page.keyboard.press(' ');
    await expect.poll(paused).toBe(true);
  });
}

/** A job whose audio cannot be reached shows its segments and says that there is no waveform. */
export function noWaveformScenario(session: () => EditorSession): void {
  it('says that no waveform can be shown when the audio is missing, and still shows the segments', async () => {
    const { page, audio } = session();
    await showTranscript(page, segments(), audio);
    const track = await page.waitForSelector(`${TRACK}[data-wave="none"]`, { timeout: 30_000 });
    expect(await track!.$eval('.timeline-note', (note) => note.textContent)).toBe('No waveform (audio unavailable): segments only');
  });
}

/**
 * Driving the export dialog as a user does, for the end-to-end tests of the real app and of the
 * browser mode: a finished job with a transcript, the dialog opened from the job view, formats and
 * destinations chosen by their cards, and the expected bytes rendered by the page's own writers.
 */
import { unzipSync } from 'fflate';
import type { Page } from 'puppeteer-core';
import type { Segment, Transcript } from '../ui/documents/transcript';

/** A transcript of `count` segments, two speakers, with Arabic and Hebrew rows among English ones. */
export function transcriptOf(count: number): Transcript {
  const segments: Segment[] = [];
  for (let i = 0; i < count; i++) {
    const number = String(i + 1).padStart(3, '0');
    // Right-to-left rows hold no digits, whose place among right-to-left words the PDF text may not
    // keep, and no lam-alef, which comes back from the PDF as two letters in the other order.
    const text =
      i % 10 === 3
        ? 'مرحبا بكم جميعا في البيت'
        : i % 10 === 7
          ? 'שלום לכולם וברוכים הבאים'
          : `Segment ${number} says what was decided about item ${number} and why it matters.`;
    segments.push({ id: `s${number}`, start: i * 4, end: i * 4 + 3.5, text, speaker: i % 2 === 0 ? 'A' : 'B' });
  }
  return { segments, duration: count * 4, engine: 'Deepgram', language: 'en', speakers: { A: 'Dana' }, createdAt: '2025-03-14T10:30:00.000Z' };
}

/** Adds a finished, unsaved job with this transcript and shows it; resolves to its id. */
export async function openFinishedJob(page: Page, name: string, transcript: Transcript, projectPath?: string): Promise<string> {
  const id = await page.evaluate(
    (name, transcript, projectPath) => {
      const store = window.__qmrTest!.jobStore;
      const id = `job-${Math.random().toString(36).slice(2)}`;
      const job = { id, name, size: 1000, mime: 'audio/mpeg', engine: 'deepgram', language: 'en', status: 'done' as const, progress: 100, transcript, dirty: true };
      store.getState().addJobs([projectPath ? { ...job, projectPath } : job]);
      store.getState().select(id);
      return id;
    },
    name,
    transcript,
    projectPath,
  );
  await page.waitForSelector('.job-actions');
  return id;
}

export async function openExportDialog(page: Page): Promise<void> {
  await page.click('.job-actions .btn-primary');
  await page.waitForSelector('.export-dialog .destination-grid');
}

export const exportDialogOpen = (page: Page) => page.$('.export-dialog').then((element) => element !== null);

export async function chooseFormat(page: Page, format: string): Promise<void> {
  await page.click(`.export-dialog [data-format="${format}"]`);
  await page.waitForSelector(`.export-dialog [data-format="${format}"][aria-checked="true"]`);
}

export async function chooseDestination(page: Page, id: string): Promise<void> {
  const card = `.export-dialog [data-destination=${JSON.stringify(id)}]`;
  await page.click(card);
  await page.waitForSelector(`${card}[aria-checked="true"]`);
}

export async function setTitle(page: Page, title: string): Promise<void> {
  await page.click('.export-title-input', { count: 3 });
  await page.keyboard.press('Backspace');
  if (title) await page.type('.export-title-input', title);
}

export const mainButton = (page: Page) =>
  page.$eval('.export-main', (button) => ({ text: button.textContent, disabled: (button as HTMLButtonElement).disabled }));

export async function pressExport(page: Page): Promise<void> {
  // Toasts already shown are marked, so that `nextToast` finds the one this export brings.
  await page.$$eval('.toast', (toasts) => toasts.forEach((toast) => toast.setAttribute('data-seen', '')));
  // By keyboard: the toasts of an export just made may still lie over the button's corner of the window.
  await page.focus('.export-main');
  await page.keyboard.press('Enter');
}

/** The first toast shown since the last `pressExport`: its kind and text. */
export async function nextToast(page: Page): Promise<string> {
  const handle = await page.waitForFunction(
    () => {
      const toast = document.querySelector('.toast:not([data-seen])');
      return toast && `${toast.classList.contains('toast-err') ? 'err' : 'ok'}: ${toast.textContent}`;
    },
    { timeout: 20_000 },
  );
  return String(await handle.jsonValue());
}

/** The destination cards as the user reads them: id, bold label, small detail and whether chosen. */
export function destinationCards(page: Page): Promise<{ id: string; label: string; detail: string; chosen: boolean }[]> {
  return page.$$eval('.export-dialog .destination-card', (cards) =>
    cards.map((card) => ({
      id: card.getAttribute('data-destination') ?? '',
      label: card.querySelector('.destination-label')?.textContent ?? '',
      detail: card.querySelector('.destination-detail')?.textContent ?? '',
      chosen: card.getAttribute('aria-checked') === 'true',
    })),
  );
}

export const hints = (page: Page) => page.$$eval('.export-dialog .export-hint', (items) => items.map((item) => item.textContent ?? ''));

/** What the page's writers make of the job for this format and title, as bytes. */
export async function expectedBytes(page: Page, jobId: string, format: string, title: string): Promise<Uint8Array> {
  const rendered = await page.evaluate(
    async (jobId, format, title) => {
      const hooks = window.__qmrTest!;
      const job = hooks.jobStore.getState().jobs.find((candidate) => candidate.id === jobId)!;
      const data =
        format === 'qmr' ? hooks.projectJson(job) : await hooks.renderExport(format as never, job.transcript!, hooks.exportOptions(job, title, hooks.settingsStore.getState().s, format as never));
      return typeof data === 'string' ? { text: data } : { bytes: Array.from(data) };
    },
    jobId,
    format,
    title,
  );
  return 'text' in rendered ? new TextEncoder().encode(rendered.text) : Uint8Array.from(rendered.bytes!);
}

/**
 * Word and OpenDocument files are archives whose entry dates, and Word's creation time, come from
 * the clock: compare what they hold, with those times set aside.
 */
export function comparableContent(format: string, bytes: Uint8Array): unknown {
  if (format !== 'docx' && format !== 'odt') return Buffer.from(bytes).toString('base64');
  const entries = unzipSync(bytes);
  return Object.fromEntries(
    Object.entries(entries).map(([name, data]) => [
      name,
      Buffer.from(data)
        .toString('utf8')
        .replace(/<dcterms:(created|modified)([^>]*)>[^<]*</g, '<dcterms:$1$2>TIME<'),
    ]),
  );
}

// @vitest-environment jsdom
import { act } from 'react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fixtureTranscript } from '../../documents/test_fixture';
import type { Job } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { loadEnglish } from '../../core/testing/english';
import { render } from '../../core/testing/test_render';
import { closeExportAll, exportAllStore } from './export_all';
import { Sidebar } from './Sidebar';

beforeAll(loadEnglish);
beforeEach(() => jobStore.setState({ jobs: [], selected: null }));

function job(id: string, patch: Partial<Job> = {}): Job {
  return { id, name: `${id}.mp3`, size: 2048, mime: 'audio/mpeg', status: 'ready', progress: 0, engine: 'groq', language: 'en', ...patch };
}

const barWidths = (container: HTMLElement) =>
  [...container.querySelectorAll<HTMLElement>('.job-bar > span')].map((bar) => bar.style.inlineSize);

describe('the sidebar', () => {
  it('says so when there are no files, and offers "Transcribe all" only from two startable jobs', async () => {
    const shown = await render(<Sidebar />);
    expect(shown.container.textContent).toContain('No files yet. Add an audio file to start.');

    await act(async () => jobStore.setState({ jobs: [job('a'), job('b', { status: 'done', transcript: fixtureTranscript() })] }));
    expect(shown.maybeButton('Transcribe all (1)')).toBeUndefined();

    await act(async () => jobStore.setState({ jobs: [...jobStore.getState().jobs, job('c', { status: 'error', error: 'x' })] }));
    const startAll = vi.spyOn(jobStore.getState(), 'startAll').mockImplementation(() => undefined);
    await shown.click(shown.button('Transcribe all (2)'));
    expect(startAll).toHaveBeenCalledOnce();
    startAll.mockRestore();
    shown.unmount();
  });

  it('offers "Export all" from two transcribed jobs that no run is replacing, and opens it on them', async () => {
    const done = (id: string, patch: Partial<Job> = {}) => job(id, { status: 'done', transcript: fixtureTranscript(), ...patch });
    jobStore.setState({ jobs: [done('a'), done('b', { status: 'transcribing' }), job('c')] });
    const shown = await render(<Sidebar />);
    expect(shown.maybeButton('Export all (1)')).toBeUndefined();
    await act(async () => jobStore.setState({ jobs: [...jobStore.getState().jobs, done('d', { status: 'error', error: 'x' })] }));
    await shown.click(shown.button('Export all (2)'));
    expect(exportAllStore.getState().jobIds).toEqual(['a', 'd']);
    await act(async () => closeExportAll());
    shown.unmount();
  });

  it('shows busy jobs with their status, a bar of at least 3 %, and unsaved transcripts with a dot', async () => {
    jobStore.setState({
      jobs: [
        job('queued', { status: 'queued' }),
        job('running', { status: 'transcribing', progress: 42.4 }),
        job('edited', { status: 'done', transcript: fixtureTranscript(), dirty: true }),
      ],
    });
    const shown = await render(<Sidebar />);
    const lines = [...shown.container.querySelectorAll('.job-item')].map((item) => item.textContent);
    expect(lines).toEqual(['queued.mp3Queued', 'running.mp3Transcribing 42%', 'edited.mp3 •Transcribed']);
    expect(barWidths(shown.container)).toEqual(['3%', '42.4%']);
    shown.unmount();
  });

  it('follows every change an item shows, and shows the same after an edit in the transcript', async () => {
    jobStore.setState({ jobs: [job('a', { status: 'done', transcript: fixtureTranscript(), path: '/audio/a.mp3' })] });
    const shown = await render(<Sidebar />);
    const item = () => shown.container.querySelector('.job-item')!;
    const steps: [Partial<Job>, string][] = [
      [{ transcript: { ...fixtureTranscript(), language: 'fr' } }, 'a.mp3Transcribed'],
      [{ dirty: true }, 'a.mp3 •Transcribed'],
      [{ name: 'b.mp3' }, 'b.mp3 •Transcribed'],
      [{ status: 'transcribing', progress: 10 }, 'b.mp3 •Transcribing 10%'],
      [{ progress: 55 }, 'b.mp3 •Transcribing 55%'],
      [{ status: 'ready', dirty: false, size: 4096 }, 'b.mp34.0 KB'],
    ];
    for (const [patch, text] of steps) {
      await act(async () => jobStore.setState({ jobs: [{ ...jobStore.getState().jobs[0], ...patch }] }));
      expect(item().textContent).toBe(text);
    }
    await act(async () => jobStore.setState({ jobs: [{ ...jobStore.getState().jobs[0], path: '/other/b.mp3' }] }));
    expect(item().querySelector('.job-name')!.getAttribute('title')).toBe('/other/b.mp3');
    shown.unmount();
  });

  it('selects a job by its item, and its bin removes it without selecting it first', async () => {
    jobStore.setState({ jobs: [job('a'), job('b')], selected: 'a' });
    const shown = await render(<Sidebar />);
    await shown.click(shown.container.querySelectorAll('.job-select')[1]);
    expect(jobStore.getState().selected).toBe('b');

    await shown.click(shown.button('Remove from list: a.mp3'));
    await shown.settle();
    expect(jobStore.getState()).toMatchObject({ jobs: [{ id: 'b' }], selected: 'b' });
    shown.unmount();
  });

  it("hands the focus of a removed job's bin to the job that takes its place, or to 'Add files'", async () => {
    jobStore.setState({ jobs: [job('a'), job('b'), job('c')], selected: 'a' });
    const shown = await render(<Sidebar />);
    const removeFocused = async (name: string) => {
      const bin = shown.button(`Remove from list: ${name}`);
      bin.focus();
      await shown.click(bin);
      await shown.settle();
      return (document.activeElement as HTMLElement).dataset.jobId ?? document.activeElement?.getAttribute('aria-label');
    };
    expect(await removeFocused('b.mp3')).toBe('c');
    expect(await removeFocused('c.mp3')).toBe('a');
    expect(await removeFocused('a.mp3')).toBe('Add files');
    shown.unmount();
  });
});

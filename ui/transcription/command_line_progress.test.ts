import { describe, expect, it } from 'vitest';
import { progressBarLine, progressReporter } from './command_line_progress';

describe('command-line progress', () => {
  it('draws a bar that fills with the percentage and never exceeds the terminal width', () => {
    expect(progressBarLine('talk.mp3', { status: 'transcribing', progress: 50, detail: '2/6' })).toBe(
      'talk.mp3 [############------------]  50% transcribing 2/6',
    );
    expect(progressBarLine('a.mp3', { status: 'decoding', progress: 250 })).toContain('[########################] 100%');
    expect(progressBarLine('a'.repeat(200), { status: 'decoding', progress: 5 }, 40)).toHaveLength(39);
  });

  it('redraws one line in place on a terminal and clears it at the end', () => {
    const written: string[] = [];
    const reporter = progressReporter('a.mp3', true, (text) => written.push(text));
    reporter.update({ status: 'decoding', progress: 10 });
    reporter.update({ status: 'decoding', progress: 10 });
    reporter.update({ status: 'decoding', progress: 11 });
    reporter.clear();
    expect(written).toHaveLength(3);
    expect(written.every((text) => text.startsWith('\r\u001b[K') && !text.includes('\n'))).toBe(true);
    expect(written[2]).toBe('\r\u001b[K');
  });

  it('writes plain lines only when the step changes, a tenth more is done, or below a tenth a percent more', () => {
    const written: string[] = [];
    const reporter = progressReporter('a.mp3', false, (text) => written.push(text));
    for (const progress of [0, 0.5, 3, 3.7, 9.96, 10, 19, 55]) reporter.update({ status: 'transcribing', progress });
    reporter.update({ status: 'done', progress: 100 });
    reporter.update({ status: 'uploading', progress: 55, detail: '1/2' });
    reporter.clear();
    expect(written).toEqual([
      'a.mp3: transcribing 0.0%\n',
      'a.mp3: transcribing 3.0%\n',
      'a.mp3: transcribing 9.9%\n',
      'a.mp3: transcribing 10%\n',
      'a.mp3: transcribing 55%\n',
      'a.mp3: uploading 1/2 55%\n',
    ]);
  });

  it('says how far into a long file the transcription has come', () => {
    const view = { status: 'transcribing', progress: 7, position: { reached: 5040, total: 72000 } } as const;
    const written: string[] = [];
    progressReporter('long.mp3', false, (text) => written.push(text)).update(view);
    expect(written).toEqual(['long.mp3: transcribing 1:24:00 of 20:00:00 7.0%\n']);
    expect(progressBarLine('long.mp3', view)).toBe('long.mp3 [##----------------------] 7.0% transcribing 1:24:00 of 20:00:00');
  });
});

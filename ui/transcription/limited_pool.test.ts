import { describe, expect, it } from 'vitest';
import { runLimited } from './limited_pool';
import type { CancelToken } from './run_control';

const tick = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** A source of the numbers 0 … count − 1. */
function numbers(count: number) {
  let index = 0;
  return async () => (index < count ? index++ : undefined);
}

/** Work that takes `durations[i]` ms for item i and records how many items were in flight at most. */
function timedWork(durations: number[]) {
  const state = { inFlight: 0, most: 0, started: [] as number[] };
  const work = async (item: number) => {
    state.started.push(item);
    state.inFlight++;
    state.most = Math.max(state.most, state.inFlight);
    await tick(durations[item]);
    state.inFlight--;
    return `r${item}`;
  };
  return { state, work };
}

describe('runLimited', () => {
  it.each([
    [1, [5, 1, 1, 1], 1],
    [2, [30, 1, 1, 1, 1], 2],
    [4, [20, 1, 15, 1, 1, 5, 1, 1, 1], 4],
    [8, [1, 2, 3], 3],
  ])('with a limit of %i runs at most that many, starts in order and answers in order', async (limit, durations, most) => {
    const { state, work } = timedWork(durations);
    const results = await runLimited(numbers(durations.length), limit, work, { cancelled: false });
    expect(results).toEqual(durations.map((_, i) => `r${i}`));
    expect(state.most).toBe(most);
    expect(state.started).toEqual(durations.map((_, i) => i));
  });

  it('after a failure takes nothing more, waits for the work in flight, and fails with the first failure', async () => {
    const settled: number[] = [];
    const run = runLimited(numbers(10), 3, async (item) => {
      await tick(item === 1 ? 1 : 20);
      settled.push(item);
      if (item === 1) throw new Error('HTTP 500: broken');
      return item;
    }, { cancelled: false });
    await expect(run).rejects.toThrow('HTTP 500: broken');
    expect(settled.sort()).toEqual([0, 1, 2]);
  });

  it('a cancel stops taking items, lets the work in flight settle and fails with "cancelled"', async () => {
    const token: CancelToken = { cancelled: false };
    const taken: number[] = [];
    const next = numbers(10);
    const run = runLimited(async () => next(), 2, async (item) => {
      taken.push(item);
      if (item === 2) token.cancelled = true;
      await tick(5);
      return item;
    }, token);
    await expect(run).rejects.toThrow('cancelled');
    expect(taken).toEqual([0, 1, 2]);
  });

  it('waits for items that arrive late and ends with the source', async () => {
    let count = 0;
    const results = await runLimited(async () => {
      await tick(3);
      return count < 3 ? count++ : undefined;
    }, 2, async (item) => item * 10, { cancelled: false });
    expect(results).toEqual([0, 10, 20]);
  });
});

/**
 * Work on a stream of items with at most a given number in flight, and the results in the items'
 * order. Used for the pieces of one file; with a limit of 1 each item starts after the one before
 * has finished, so work may carry something from one item to the next.
 */
import { CANCELLED, type CancelToken } from './run_control';

/**
 * Takes items from `next` (nothing means no more) and runs `work` on each, never more than `limit`
 * at once. After a failure or a cancel no further item is taken; the run waits for the work in
 * flight to settle, so that nothing of it outlives the run, and then fails with the first failure
 * (or "cancelled").
 */
export async function runLimited<T, R>(
  next: () => Promise<T | undefined>,
  limit: number,
  work: (item: T, index: number) => Promise<R>,
  token: CancelToken,
): Promise<R[]> {
  const results: R[] = [];
  let failure: { error: unknown } | undefined;
  let taken = 0;
  let exhausted = false;
  // Items are taken one at a time, in order, even when several workers are free together.
  let taking: Promise<unknown> = Promise.resolve();
  const take = (): Promise<{ item: T; index: number } | undefined> => {
    const turn = taking.then(async () => {
      if (exhausted || failure || token.cancelled) return undefined;
      const item = await next();
      if (item === undefined) {
        exhausted = true;
        return undefined;
      }
      return { item, index: taken++ };
    });
    taking = turn.catch(() => undefined);
    return turn;
  };

  const worker = async (): Promise<void> => {
    for (;;) {
      let entry: { item: T; index: number } | undefined;
      try {
        entry = await take();
        if (!entry) return;
        results[entry.index] = await work(entry.item, entry.index);
      } catch (error) {
        failure ??= { error };
        return;
      }
    }
  };

  await Promise.all(Array.from({ length: Math.max(1, limit) }, worker));
  if (failure) throw failure.error;
  if (token.cancelled) throw new Error(CANCELLED);
  return results;
}

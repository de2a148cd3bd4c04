/**
 * The state-store pattern every piece of shared UI state uses: one state object holding data and
 * actions; `setState` takes a patch or an updater, skips identical results, shallow-merges unless
 * `replace` is set, and calls every subscriber with the new and the previous state.
 */
import { createStore as createVanillaStore, type StateCreator, type StoreApi } from 'zustand/vanilla';

export type Store<T> = StoreApi<T>;

export function createStore<T>(initializer: StateCreator<T, [], []>): Store<T> {
  return createVanillaStore<T>()(initializer);
}

import { useSyncExternalStore } from 'react';
import type { Store } from './store';

/** What a component needs of a store to follow it. */
export type ReadableStore<T> = Pick<Store<T>, 'getState' | 'subscribe'>;

/** Subscribes a component to a slice of a store; it re-renders when the slice changes by identity. */
export function useStore<T, S>(store: ReadableStore<T>, select: (state: T) => S): S {
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}

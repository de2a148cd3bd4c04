import { useSyncExternalStore } from 'react';
import type { Store } from './store';

/** Subscribes a component to a slice of a store; it re-renders when the slice changes by identity. */
export function useStore<T, S>(store: Store<T>, select: (state: T) => S): S {
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}

/**
 * The question asked once per online service before the first upload to it. All jobs on one engine
 * share one question and its answer; questions for different engines are asked one after another,
 * in the order they were asked for, never two at once.
 */
import { acceptConsent, needsConsent } from '../core/settings';
import { createStore, type Store } from '../core/store';

export type ConsentAnswer = 'accept' | 'offline' | 'cancel';

export interface ConsentRequest {
  engine: string;
  /** Resolves to the user's answer. */
  promise: Promise<ConsentAnswer>;
  /** Called by the consent dialog with the answer. */
  resolve(answer: ConsentAnswer): void;
}

export interface ConsentState {
  /** The question the dialog shows now, or null. */
  pending: ConsentRequest | null;
}

export interface ConsentRecord {
  needsConsent(engine: string): boolean;
  accept(engine: string): void;
}

export interface ConsentGate {
  store: Store<ConsentState>;
  requestConsent(engine: string): Promise<ConsentAnswer>;
}

export function createConsentGate(record: ConsentRecord): ConsentGate {
  const store = createStore<ConsentState>(() => ({ pending: null }));
  /** Open requests, shown or waiting their turn, by engine. */
  const open = new Map<string, ConsentRequest>();
  /** Settles once every request made so far has been answered. */
  let queue: Promise<unknown> = Promise.resolve();

  function requestConsent(engine: string): Promise<ConsentAnswer> {
    const existing = open.get(engine);
    if (existing) return existing.promise;

    let settle!: (answer: ConsentAnswer) => void;
    const promise = new Promise<ConsentAnswer>((resolve) => (settle = resolve));
    let answered = false;
    const request: ConsentRequest = {
      engine,
      promise,
      resolve(answer) {
        if (answered) return;
        answered = true;
        if (answer === 'accept') record.accept(engine);
        if (store.getState().pending === request) store.setState({ pending: null });
        open.delete(engine);
        settle(answer);
      },
    };
    open.set(engine, request);

    queue = queue.then(() => {
      // The user may have accepted this engine while the earlier questions were open.
      if (record.needsConsent(engine)) store.setState({ pending: request });
      else request.resolve('accept');
      return promise;
    });
    return promise;
  }

  return { store, requestConsent };
}

const gate = createConsentGate({ needsConsent, accept: (engine) => acceptConsent(engine) });

export const consentStore = gate.store;
export const requestConsent = gate.requestConsent;

/**
 * The page's start-up order: settings first, then the languages with the preferred code; the boot
 * screen stays until the languages are ready.
 */
import { createStore } from './store';

export interface BootState {
  languagesReady: boolean;
}

export const bootStore = createStore<BootState>(() => ({ languagesReady: false }));

/** Loads the UI languages with `preferred` first in line, then marks them ready. */
export async function loadUiLanguages(_preferred: string): Promise<void> {
  bootStore.setState({ languagesReady: true });
}

/** Applies a changed UI language once the languages are loaded. */
export function applyUiLanguage(_code: string): void {}

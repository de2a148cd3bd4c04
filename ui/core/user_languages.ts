/**
 * Where the user's own language files live: in the host's languages folder on the desktop, in the
 * browser's local storage ("qmr-user-locales": code → full XML text) otherwise.
 */
import { invokeCommand, isDesktop } from './host_bridge';
import { parseLanguageFile, type LanguageFile } from './language_file';

export const USER_LOCALES_STORAGE_KEY = 'qmr-user-locales';

/** One stored user file: a name to report it by (file name or code) and its full text. */
export interface UserLanguageText {
  name: string;
  text: string;
}

function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

/** The browser's stored files; anything unreadable counts as none. */
function readBrowserStore(): Record<string, string> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(globalThis.localStorage?.getItem(USER_LOCALES_STORAGE_KEY) ?? '{}');
  } catch {
    return {};
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
  const files: Record<string, string> = Object.create(null);
  for (const [code, text] of Object.entries(parsed)) if (typeof text === 'string') files[code] = text;
  return files;
}

function writeBrowserStore(files: Record<string, string>): void {
  globalThis.localStorage.setItem(USER_LOCALES_STORAGE_KEY, JSON.stringify(files));
}

function isNameTextPair(entry: unknown): entry is [string, string] {
  return Array.isArray(entry) && entry.length === 2 && typeof entry[0] === 'string' && typeof entry[1] === 'string';
}

/** Every stored user file. A host that cannot list its folder yields none. */
export async function listUserLanguageFiles(): Promise<UserLanguageText[]> {
  if (!isDesktop()) return Object.entries(readBrowserStore()).map(([name, text]) => ({ name, text }));
  let listing: unknown;
  try {
    listing = await invokeCommand('user_locales');
  } catch (error) {
    console.warn('user locales unavailable', error);
    return [];
  }
  if (!Array.isArray(listing)) return [];
  return listing.filter(isNameTextPair).map(([name, text]) => ({ name, text }));
}

/**
 * Checks and stores a user language file under its code, replacing an earlier one of that code.
 * Throws the parse message (or the storage failure) and stores nothing when it cannot be used.
 * The loaded table changes only at the next `loadLanguages`.
 */
export async function installLanguageFile(text: string): Promise<LanguageFile> {
  const language = parseLanguageFile(text, 'user');
  if (isDesktop()) {
    try {
      await invokeCommand('locale_install', { code: language.code, contents: text });
    } catch (reason) {
      throw asError(reason);
    }
  } else {
    writeBrowserStore({ ...readBrowserStore(), [language.code]: text });
  }
  return language;
}

/** Deletes the user file of `code`; a compiled-in language of that code returns at the next load. */
export async function removeLanguageFile(code: string): Promise<void> {
  if (isDesktop()) {
    try {
      await invokeCommand('locale_remove', { code });
    } catch (reason) {
      throw asError(reason);
    }
    return;
  }
  const files = readBrowserStore();
  delete files[code];
  writeBrowserStore(files);
}

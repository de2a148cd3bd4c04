/**
 * What the Cloud tab's controls do. Every change goes straight to the settings store, which applies
 * it at once and writes the settings file shortly after.
 */
import { isDesktop, openFileDialog, openWithSystem } from '../../core/host_bridge';
import { translate } from '../../core/i18n';
import { customFoldersIn, settingsStore, webdavIn, type CustomFolder, type WebDavSettings } from '../../core/settings';
import { showToast } from '../../core/toasts';
import { errorMessage } from '../../core/errors';
import { dialogPaths } from '../files';
import { folderLabel, typedFolderName } from './names';
import { presetLabel, WEBDAV_PRESETS } from './providers';
import { testWebdav } from './webdav';

const settings = () => settingsStore.getState().s;
const addedFolders = () => customFoldersIn(settings().customFolders);
const webdav = () => webdavIn(settings().webdav);
const store = settingsStore.getState;

export function changeCloudFolderName(typed: string): void {
  store().set({ cloudFolderName: typedFolderName(typed) });
}

/** The added folders, with any entry of the same path replaced by one at the end. */
export function withFolderAdded(folders: readonly CustomFolder[], path: string): CustomFolder[] {
  return [...folders.filter((folder) => folder.path !== path), { label: folderLabel(path), path }];
}

/** Lets the user pick a folder (desktop only) and adds it to the destinations. */
export async function addCustomFolder(): Promise<void> {
  if (!isDesktop()) return;
  const [path] = dialogPaths(await openFileDialog({ directory: true, multiple: false }));
  if (path) store().set({ customFolders: withFolderAdded(addedFolders(), path) });
}

export function renameCustomFolder(path: string, label: string): void {
  store().set({ customFolders: addedFolders().map((folder) => (folder.path === path ? { ...folder, label } : folder)) });
}

export function removeCustomFolder(path: string): void {
  store().set({ customFolders: addedFolders().filter((folder) => folder.path !== path) });
}

/** Shows a folder in the system's file manager. */
export function openFolder(path: string): void {
  openWithSystem(path).catch((error) => console.error('opening the folder failed:', error));
}

export function changeWebdav(patch: Partial<WebDavSettings>): void {
  store().set({ webdav: { ...webdav(), ...patch } });
}

/** A preset fills the address, and the display name when the account has none yet. */
export function chooseWebdavPreset(name: string): void {
  const preset = WEBDAV_PRESETS.find((candidate) => candidate.name === name);
  if (!preset) return;
  changeWebdav(webdav().label ? { url: preset.url } : { url: preset.url, label: presetLabel(preset) });
}

export function clearWebdav(): void {
  store().set({ webdav: { label: '', url: '', user: '', password: '' } });
}

/** Tries the stored account and tells the user the outcome. */
export async function runWebdavTest(): Promise<void> {
  try {
    await testWebdav(webdav());
    showToast(translate('cloud.davOk'));
  } catch (error) {
    showToast(errorMessage(error), 'err');
  }
}

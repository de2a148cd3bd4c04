/**
 * Where an export can go besides the save dialog: this computer, the synced folders the host finds,
 * the folders the user added, and the WebDAV account. The list is built afresh on every call.
 */
import { translate } from '../../core/i18n';
import { bytesArgument, FILE_BYTES, invokeCommand, isDesktop } from '../../core/host_bridge';
import { customFoldersIn, settingOf, webdavIn, type Settings } from '../../core/settings';
import { cloudFolderName, folderLabel } from './names';
import { providerInfo } from './providers';
import { uploadWebdav, webdavLabel } from './webdav';

export type DestinationKind = 'local' | 'folder' | 'webdav';

export interface Destination {
  /** "local", "folder:" and the path, or "webdav"; stored in `exportDest` when chosen. */
  id: string;
  kind: DestinationKind;
  provider: string;
  label: string;
  detail?: string;
  /** Folders only. */
  path?: string;
}

/** A synced folder as the host reports it. */
export interface CloudFolder {
  provider: string;
  /** Account or variant read from the folder's name; may be empty. */
  label: string;
  path: string;
}

export const LOCAL_DESTINATION_ID = 'local';

/** The synced folders on this computer; none in a plain browser or when the search fails. */
export async function findCloudFolders(): Promise<CloudFolder[]> {
  if (!isDesktop()) return [];
  try {
    const folders = await invokeCommand<CloudFolder[]>('cloud_folders');
    return Array.isArray(folders) ? folders : [];
  } catch (error) {
    console.error('cloud_folders failed:', error);
    return [];
  }
}

/** The host part of an address (with its port), or the text itself when it is no absolute URL. */
function hostOf(url: string): string {
  try {
    return new URL(url).host || url;
  } catch {
    return url;
  }
}

/** The destinations for these settings and synced folders, in the order the dialog lists them. */
export function destinationsFrom(settings: Settings, synced: readonly CloudFolder[]): Destination[] {
  const list: Destination[] = [
    { id: LOCAL_DESTINATION_ID, kind: 'local', provider: 'local', label: translate('cloud.thisComputer') },
  ];
  for (const folder of synced) {
    list.push({
      id: `folder:${folder.path}`,
      kind: 'folder',
      provider: folder.provider,
      label: providerInfo(folder.provider).name,
      detail: folder.label || translate('cloud.syncedFolder'),
      path: folder.path,
    });
  }
  for (const folder of customFoldersIn(settings.customFolders)) {
    list.push({
      id: `folder:${folder.path}`,
      kind: 'folder',
      provider: 'custom',
      label: folder.label || folderLabel(folder.path),
      detail: translate('cloud.customFolder'),
      path: folder.path,
    });
  }
  const webdav = webdavIn(settings.webdav);
  if (webdav.url && webdav.user) {
    list.push({ id: 'webdav', kind: 'webdav', provider: 'webdav', label: webdavLabel(webdav), detail: hostOf(webdav.url) });
  }
  return list;
}

export async function listDestinations(settings: Settings): Promise<Destination[]> {
  return destinationsFrom(settings, await findCloudFolders());
}

/** Desktop: saves into the folder (made when missing) under a free name; resolves to the path written. */
export async function saveIntoFolder(dir: string, fileName: string, data: string | Uint8Array): Promise<string> {
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
  return invokeCommand<string>('save_to_folder', { dir, fileName, ...(await bytesArgument(bytes, FILE_BYTES)) });
}

/**
 * Saves into a folder or onto the WebDAV server, never over an existing file. Resolves to where
 * the file went (the full path, or the account, folder and name); fails with the reason.
 */
export async function saveToDestination(
  settings: Settings,
  destination: Destination,
  fileName: string,
  data: string | Uint8Array,
  mime: string,
): Promise<string> {
  const folderName = cloudFolderName(settingOf(settings, 'cloudFolderName'));
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
  if (destination.kind === 'folder' && destination.path !== undefined) {
    const separator = destination.path.includes('\\') ? '\\' : '/';
    return saveIntoFolder(destination.path + separator + folderName, fileName, bytes);
  }
  if (destination.kind === 'webdav') return uploadWebdav(webdavIn(settings.webdav), folderName, fileName, bytes, mime);
  throw new Error(`cannot save to ${destination.id}`);
}

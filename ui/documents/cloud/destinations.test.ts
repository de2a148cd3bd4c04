import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { defaultSettings, type Settings } from '../../core/settings';
import { installFakeHost, type FakeHost } from '../../core/test_host';
import { loadEnglish } from '../../core/testing/english';
import { listDestinations, saveToDestination, type Destination } from './destinations';

const settingsWith = (patch: Partial<Settings>): Settings => ({ ...defaultSettings, ...patch });

beforeAll(loadEnglish);

describe('listDestinations', () => {
  let host: FakeHost | undefined;
  afterEach(() => host?.remove());

  it('holds only this computer in a plain browser without a WebDAV account', async () => {
    expect(await listDestinations(settingsWith({}))).toEqual([
      { id: 'local', kind: 'local', provider: 'local', label: 'This computer' },
    ]);
  });

  it('lists this computer, synced folders, added folders and the WebDAV account in that order', async () => {
    host = installFakeHost({
      commands: {
        cloud_folders: () => [
          { provider: 'dropbox', label: '', path: '/home/ann/Dropbox' },
          { provider: 'onedrive', label: 'business', path: '/home/ann/OneDrive - Contoso' },
          { provider: 'seafile', label: '', path: '/home/ann/Seafile' },
        ],
      },
    });
    const settings = settingsWith({
      customFolders: [
        { label: '', path: '/mnt/nas/share/' },
        { label: 'Office NAS', path: '\\\\nas\\team' },
      ],
      webdav: { label: '', url: 'https://dav.example.com:8443/remote.php/dav/files/ann/', user: 'ann', password: 'x' },
    });
    const list = await listDestinations(settings);
    expect(list.map(({ id, provider, label, detail }) => [id, provider, label, detail])).toEqual([
      ['local', 'local', 'This computer', undefined],
      ['folder:/home/ann/Dropbox', 'dropbox', 'Dropbox', 'synced folder'],
      ['folder:/home/ann/OneDrive - Contoso', 'onedrive', 'OneDrive', 'business'],
      ['folder:/home/ann/Seafile', 'seafile', 'seafile', 'synced folder'],
      ['folder:/mnt/nas/share/', 'custom', 'share', 'added folder'],
      ['folder:\\\\nas\\team', 'custom', 'Office NAS', 'added folder'],
      ['webdav', 'webdav', 'WebDAV', 'dav.example.com:8443'],
    ]);
  });

  it('treats a failing folder search as no synced folders', async () => {
    host = installFakeHost({ commands: { cloud_folders: () => Promise.reject('Permission denied (os error 13)') } });
    expect((await listDestinations(settingsWith({}))).map((d) => d.id)).toEqual(['local']);
  });

  it('offers no WebDAV account without a user, and shows an address that is no URL as typed', async () => {
    const noUser = settingsWith({ webdav: { label: 'Box', url: 'https://dav.box.com/dav', user: '', password: '' } });
    expect((await listDestinations(noUser)).map((d) => d.id)).toEqual(['local']);
    const odd = settingsWith({ webdav: { label: 'NAS', url: 'nas.local/dav', user: 'ann', password: '' } });
    expect((await listDestinations(odd))[1]).toMatchObject({ label: 'NAS', detail: 'nas.local/dav' });
  });
});

describe('saveToDestination into a folder', () => {
  let host: FakeHost;
  afterEach(() => host.remove());

  const folder = (path: string): Destination => ({ id: `folder:${path}`, kind: 'folder', provider: 'custom', label: 'x', path });

  it.each([
    ['/home/ann/Dropbox', ' ', '/home/ann/Dropbox/Quillmere'],
    ['C:\\Users\\ann\\Dropbox', 'Notes', 'C:\\Users\\ann\\Dropbox\\Notes'],
  ])('joins %s and the cloud folder name with its own separator', async (path, folderName, dir) => {
    host = installFakeHost({ commands: { save_to_folder: (args) => `${args.dir}/${args.fileName}` } });
    const where = await saveToDestination(settingsWith({ cloudFolderName: folderName }), folder(path), 'Talk.txt', 'Grüße', 'text/plain');
    expect(host.calls).toEqual([
      { name: 'save_to_folder', args: { dir, fileName: 'Talk.txt', base64: Buffer.from('Grüße').toString('base64') } },
    ]);
    expect(where).toBe(`${dir}/Talk.txt`);
  });

  it("passes the host's failure on", async () => {
    host = installFakeHost({ commands: { save_to_folder: () => Promise.reject('Read-only file system (os error 30)') } });
    await expect(saveToDestination(settingsWith({}), folder('/ro'), 'a.txt', new Uint8Array([1]), 'text/plain')).rejects.toBe(
      'Read-only file system (os error 30)',
    );
  });
});

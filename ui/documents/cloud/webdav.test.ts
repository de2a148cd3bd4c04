import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { WebDavSettings } from '../../core/settings';
import { loadEnglish } from '../../core/testing/english';
import { startWebDavServer, type WebDavServer } from './testing/webdav_server';
import { basicAuthorization, testWebdav, uploadWebdav, webdavBase } from './webdav';

const account = (server: WebDavServer, patch: Partial<WebDavSettings> = {}): WebDavSettings => ({
  label: 'Nextcloud',
  url: server.url,
  user: server.user,
  password: server.password,
  ...patch,
});

const DOCX = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

beforeAll(loadEnglish);

describe('WebDAV request basics', () => {
  it('gives the same base address with or without a final slash', () => {
    expect(webdavBase(' https://dav.example/files ')).toBe('https://dav.example/files/');
    expect(webdavBase('https://dav.example/files/')).toBe('https://dav.example/files/');
  });

  it('encodes the login as UTF-8 for Basic authentication', () => {
    expect(basicAuthorization('ann', 'pä:ss')).toBe(`Basic ${Buffer.from('ann:pä:ss', 'utf8').toString('base64')}`);
  });
});

// A shared, busy test machine can make a real server slow; the limit only catches a hang.
describe('WebDAV against a real server', { timeout: 60_000 }, () => {
  let server: WebDavServer;
  let readOnly: WebDavServer;

  beforeAll(async () => {
    [server, readOnly] = await Promise.all([startWebDavServer(), startWebDavServer({ readOnly: true })]);
  }, 30_000);
  afterAll(async () => {
    await Promise.all([server?.stop(), readOnly?.stop()]);
  });

  it('passes the connection test with the right login, without a final slash too', async () => {
    await expect(testWebdav(account(server))).resolves.toBeUndefined();
    await expect(testWebdav(account(server, { url: server.url.slice(0, -1) }))).resolves.toBeUndefined();
  });

  it('reports a wrong password as an invalid login, never showing the password', async () => {
    const attempt = testWebdav(account(server, { password: 'wrong secret' }));
    await expect(attempt).rejects.toThrow('WebDAV: invalid user or password.');
    await expect(attempt).rejects.not.toThrow(/secret/);
  });

  it('reports another answer of the connection test by its status', async () => {
    await expect(testWebdav(account(server, { url: `${server.url}missing/folder/` }))).rejects.toThrow(/^WebDAV HTTP 404$/);
  });

  it('creates the folder, stores the exact bytes and never overwrites: Interview (2), (3)', async () => {
    const bytes = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 31 + 7) & 0xff);
    const results = [];
    for (let i = 0; i < 3; i++) results.push(await uploadWebdav(account(server), 'Ärzte 2024', 'Interview.docx', bytes, DOCX));

    expect(results).toEqual([
      'Nextcloud: Ärzte 2024/Interview.docx',
      'Nextcloud: Ärzte 2024/Interview (2).docx',
      'Nextcloud: Ärzte 2024/Interview (3).docx',
    ]);
    const folder = join(server.root, 'Ärzte 2024');
    expect(readdirSync(folder).sort()).toEqual(['Interview (2).docx', 'Interview (3).docx', 'Interview.docx']);
    for (const name of readdirSync(folder)) expect(new Uint8Array(readFileSync(join(folder, name)))).toEqual(bytes);
  });

  it('skips the names already taken in an existing folder', async () => {
    mkdirSync(join(server.root, 'Quillmere'));
    writeFileSync(join(server.root, 'Quillmere', 'Talk.txt'), 'old');
    writeFileSync(join(server.root, 'Quillmere', 'Talk (2).txt'), 'old');
    const where = await uploadWebdav(account(server, { label: '' }), 'Quillmere', 'Talk.txt', new TextEncoder().encode('new'), 'text/plain');
    expect(where).toBe('WebDAV: Quillmere/Talk (3).txt');
    expect(readFileSync(join(server.root, 'Quillmere', 'Talk.txt'), 'utf8')).toBe('old');
  });

  it('gives up after 99 taken names', async () => {
    mkdirSync(join(server.root, 'Full'));
    writeFileSync(join(server.root, 'Full', 'a.txt'), '');
    for (let n = 2; n <= 99; n++) writeFileSync(join(server.root, 'Full', `a (${n}).txt`), '');
    await expect(uploadWebdav(account(server), 'Full', 'a.txt', new Uint8Array(1), 'text/plain')).rejects.toThrow(
      'WebDAV: too many files with the same name',
    );
    expect(readdirSync(join(server.root, 'Full'))).toHaveLength(99);
  });

  it('stops at once when the login is refused', async () => {
    const upload = uploadWebdav(account(server, { password: 'nope' }), 'Denied', 'a.txt', new Uint8Array(1), 'text/plain');
    await expect(upload).rejects.toThrow('WebDAV: invalid user or password.');
    expect(readdirSync(server.root)).not.toContain('Denied');
  });

  it("shows a refused upload's status and the start of the server's answer", async () => {
    const upload = uploadWebdav(account(readOnly), 'Quillmere', 'a.txt', new Uint8Array(1), 'text/plain');
    await expect(upload).rejects.toThrow(/^WebDAV HTTP 4\d\d: \S/);
  });

  it('passes a transport failure on with its own message', async () => {
    const closed = await unusedPort();
    const upload = uploadWebdav(account(server, { url: `http://127.0.0.1:${closed}/` }), 'Q', 'a.txt', new Uint8Array(1), 'text/plain');
    await expect(upload).rejects.toThrow();
    await expect(upload).rejects.not.toThrow(/WebDAV/);
  });
});

/** A loopback port that nothing listens on. */
function unusedPort(): Promise<number> {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
    });
  });
}

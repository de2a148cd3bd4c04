import { describe, expect, it } from 'vitest';
import { baseName, fileExtension, formatSize, MEDIA_EXTENSIONS, MIME_BY_EXTENSION, mimeForName } from './media_types';

describe('media names', () => {
  it('lists 45 distinct extensions, mp3 first and flv last, with 30 known MIME types', () => {
    expect(MEDIA_EXTENSIONS).toHaveLength(45);
    expect(new Set(MEDIA_EXTENSIONS).size).toBe(45);
    expect([MEDIA_EXTENSIONS[0], MEDIA_EXTENSIONS[44]]).toEqual(['mp3', 'flv']);
    expect(Object.keys(MIME_BY_EXTENSION)).toHaveLength(30);
  });

  it.each([
    ['Interview.M4A', 'audio/mp4'],
    ['talk.final.MP3', 'audio/mpeg'],
    ['clip.3gp', 'audio/3gpp'],
    ['movie.mkv', 'video/x-matroska'],
    ['README', 'application/octet-stream'],
    ['dictation.dss', 'application/octet-stream'],
    ['trailing.', 'application/octet-stream'],
    ['odd.constructor', 'application/octet-stream'],
    ['odd.toString', 'application/octet-stream'],
  ])('gives %s the MIME type %s', (name, mime) => {
    expect(mimeForName(name)).toBe(mime);
  });

  it('takes the extension after the last dot and the name after the last slash of either kind', () => {
    expect(fileExtension('a.tar.GZ')).toBe('gz');
    expect(fileExtension('noext')).toBe('');
    expect(baseName('C:\\Users\\ann\\talk.mp3')).toBe('talk.mp3');
    expect(baseName('/home/ann/mixed\\name.wav')).toBe('name.wav');
    expect(baseName('bare.wav')).toBe('bare.wav');
  });
});

describe('formatSize', () => {
  it.each([
    [0, ''],
    [undefined, ''],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [80 * 1024 * 1024, '80.0 MB'],
    [2048 * 1024 ** 3, '2048.0 GB'],
  ])('shows %s bytes as "%s"', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

import { useCallback, useEffect, useState } from 'react';
import { playbackProblem, playbackUrl, type PlaybackProblem } from '../../core/audio_loading';

export interface AudioSource {
  /** Null when the job has no audio to play. */
  url: string | null;
  /** Once playing has failed: whether the file is gone or its format cannot be played here. */
  whyUnplayable(): Promise<PlaybackProblem>;
}

/**
 * The address the player loads the job's audio from, or null when there is none. An object address
 * made for a browser file is released when the file changes or the editor closes.
 */
export function useAudioSource(path: string | undefined, file: File | undefined): AudioSource {
  const [url, setUrl] = useState<string | null>(null);

  useEffect(() => {
    let made: string | null = null;
    let live = true;
    setUrl(null);
    void playbackUrl({ name: file?.name ?? '', size: file?.size ?? 0, mime: file?.type ?? '', path, file }).then((address) => {
      made = address;
      if (live) setUrl(address);
      else release(address);
    });
    return () => {
      live = false;
      release(made);
    };
  }, [path, file]);

  const whyUnplayable = useCallback(() => playbackProblem({ path, file }), [path, file]);
  return { url, whyUnplayable };
}

function release(address: string | null): void {
  if (address?.startsWith('blob:')) URL.revokeObjectURL(address);
}

/**
 * The player's commands, shared by its buttons, the rows (a time button, a focused text) and the
 * space bar. The player card hands over its audio element when it is drawn.
 */

export class PlayerControl {
  private audio: HTMLAudioElement | null = null;
  private readonly timeListeners = new Set<(time: number) => void>();

  attach(audio: HTMLAudioElement | null): void {
    this.audio = audio;
  }

  /** Seconds into the audio now (0 without audio). */
  currentTime(): number {
    return this.audio?.currentTime ?? 0;
  }

  /** Calls `listener` whenever the player reports a new position (time updates, seeks); returns the unsubscribe. */
  watchTime(listener: (time: number) => void): () => void {
    this.timeListeners.add(listener);
    return () => this.timeListeners.delete(listener);
  }

  /** The player card reports the element's position here. */
  tellTime(time: number): void {
    for (const listener of this.timeListeners) listener(time);
  }

  /** Moves playback to that time; before the start counts as the start. */
  seek(time: number): void {
    if (this.audio && this.audio.getAttribute('src')) this.audio.currentTime = Math.max(0, time);
  }

  skip(seconds: number): void {
    if (this.audio) this.seek(this.audio.currentTime + seconds);
  }

  toggle(): void {
    const audio = this.audio;
    if (!audio || !audio.getAttribute('src')) return;
    if (audio.paused) {
      // A file that cannot be played rejects here; the player shows it from the element's error.
      audio.play().catch((error: unknown) => console.warn('playback', error));
    } else {
      audio.pause();
    }
  }
}

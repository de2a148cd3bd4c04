/**
 * What the settings screen's controls do. Every change goes straight to the settings store, which
 * applies it at once and writes the file shortly after.
 */
import { invokeCommand } from '../../core/host_bridge';
import { translate } from '../../core/i18n';
import { revokeConsent, settingsStore, type Settings } from '../../core/settings';
import { showToast } from '../../core/toasts';
import { clearModels, modelsSize } from '../../transcription/whisper_runtime';

/** The settings that hold a secret; a key never has surrounding blanks, so pasted ones are trimmed. */
export type KeySetting = 'groqKey' | 'assemblyaiKey' | 'deepgramKey' | 'openaiKey' | 'serverKey';

export function changeSetting(patch: Partial<Settings>): void {
  settingsStore.getState().set(patch);
}

export function changeKey(field: KeySetting, typed: string): void {
  changeSetting({ [field]: typed.trim() });
}

/** Bytes to whole megabytes (10^6), as the models line shows them. */
export function megabytes(bytes: number): number {
  return Math.round(bytes / 1_000_000);
}

/** The downloaded models' size in bytes; 0 in a plain browser or when the host cannot tell. */
export function downloadedModelsSize(): Promise<number> {
  return modelsSize();
}

/**
 * Forgets the loaded model and deletes the downloaded ones. True when they are gone; a failure is
 * logged only, and the caller keeps showing the old size.
 */
export async function deleteModels(): Promise<boolean> {
  try {
    await clearModels();
  } catch (error) {
    console.error('deleting models failed:', error);
    return false;
  }
  showToast(translate('toast.modelsCleared'));
  return true;
}

/** The external decoder's path, or null when none is installed. Rejects when the host cannot answer. */
export async function externalDecoderPath(): Promise<string | null> {
  const answer = await invokeCommand<unknown>('ffmpeg_path');
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

/** Every online service asks again before its next upload. */
export function showWarningAgain(): void {
  revokeConsent();
  showToast(translate('consent.revoked'));
}

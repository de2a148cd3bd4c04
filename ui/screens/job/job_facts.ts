/** The texts the job view's header shows about a job's file and transcript. */
import { languageDisplayName, type TranslateParams } from '../../core/i18n';
import { formatSize } from '../../core/media_types';
import { stripExtension } from '../../documents/names';
import type { Job } from '../../transcription/job';

/** The file type as the header shows it: the text after the last dot, or the whole name, in capitals. */
export function fileTypeLabel(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(dot + 1)).toUpperCase();
}

/**
 * The line under the heading: type, size, the transcript's engine and, for a translation, the language
 * that was spoken; the empty ones left out.
 */
export function jobFacts(job: Pick<Job, 'name' | 'size' | 'transcript'>, t: (key: string, params?: TranslateParams) => string): string {
  const source = job.transcript?.sourceLanguage;
  const spoken = source ? t('job.sourceLang', { lang: languageDisplayName(source) }) : '';
  return [fileTypeLabel(job.name), formatSize(job.size), job.transcript?.engine ?? '', spoken]
    .filter((item) => item !== '')
    .join(' · ');
}

export function jobHeading(job: Pick<Job, 'name'>): string {
  return stripExtension(job.name);
}

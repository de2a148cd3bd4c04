/**
 * Installs the compiled-in English texts as the current language, so that tests see the messages
 * users see. Read with a small pattern instead of the XML parser, which Node lacks.
 * Never imported by the application. Found by path, so that it also works under jsdom, whose URL
 * class `readFileSync` does not take.
 */
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { languageStore } from '../i18n';
import type { LanguageFile } from '../language_file';

const ENTITIES: Record<string, string> = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&apos;': "'" };

export function loadEnglish(): void {
  const text = readFileSync(join(import.meta.dirname, '../../../locales/en.xml'), 'utf8');
  const strings: Record<string, string> = {};
  for (const [, key, value] of text.matchAll(/<string key="([^"]+)"[^>]*>([^<]*)<\/string>/g)) {
    strings[key] = value.replace(/&(amp|lt|gt|quot|apos);/g, (entity) => ENTITIES[entity]);
  }
  const english = { code: 'en', name: 'English', english: 'English', dir: 'ltr', strings } as unknown as LanguageFile;
  languageStore.setState({ lang: 'en', locales: { en: english } });
}

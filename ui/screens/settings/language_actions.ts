/**
 * The language manager's actions: loading a user's language file, exporting a language or a
 * template to translate, removing a user file and opening the folder that holds them. Each one
 * reports its outcome as a toast; a cancelled file dialog does nothing.
 */
import { invokeCommand, openWithSystem } from '../../core/host_bridge';
import { exportLanguageFile, loadLanguages, newLanguageTemplate, translate } from '../../core/i18n';
import type { LanguageFile } from '../../core/language_file';
import { currentSettings, settingOf } from '../../core/settings';
import { showToast } from '../../core/toasts';
import { installLanguageFile, removeLanguageFile } from '../../core/user_languages';
import { pickTextFile, saveFile } from '../../documents/files';

const XML_MIME = 'application/xml';

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function reloadLanguages(): Promise<void> {
  return loadLanguages(settingOf(currentSettings(), 'uiLang'));
}

/** Asks for an XML file, installs it and reloads every language so that it shows at once. */
export async function importLanguage(): Promise<void> {
  let language: LanguageFile;
  try {
    const text = await pickTextFile(['xml'], translate('dialog.xmlFiles'));
    if (text === null) return;
    language = await installLanguageFile(text);
  } catch (error) {
    showToast(translate('lang.importError', { msg: messageOf(error) }), 'err');
    return;
  }
  await reloadLanguages();
  showToast(translate('lang.imported', { name: language.name, n: Object.keys(language.strings).length }));
}

/** The file name an export of `language` is offered under, without extension. */
export function exportBaseName(language: LanguageFile, withMissing: boolean): string {
  return `quillmere-${language.code}${withMissing ? '-template' : ''}`;
}

async function saveLanguageXml(baseName: string, xml: string): Promise<void> {
  try {
    const written = await saveFile(baseName, translate('dialog.xmlFiles'), 'xml', xml, XML_MIME);
    if (written === null) return;
    showToast(translate('toast.exported', { file: written.split(/[\\/]/).pop() ?? written }));
  } catch (error) {
    showToast(translate('err.export', { msg: messageOf(error) }), 'err');
  }
}

/** Saves the language as XML; `withMissing` adds every sentence it lacks in English, marked to translate. */
export function exportLanguage(language: LanguageFile, withMissing: boolean): Promise<void> {
  return saveLanguageXml(exportBaseName(language, withMissing), exportLanguageFile(language, withMissing));
}

/** Saves a file listing every English sentence to translate into a new language (needs English loaded). */
export async function exportNewLanguageTemplate(): Promise<void> {
  const template = newLanguageTemplate();
  if (!template) return;
  await saveLanguageXml('quillmere-new-language', exportLanguageFile(template, true));
}

/** Deletes a user file; a compiled-in language it replaced is listed again after the reload. */
export async function removeUserLanguage(language: LanguageFile): Promise<void> {
  try {
    await removeLanguageFile(language.code);
  } catch (error) {
    showToast(translate('lang.removeError', { msg: messageOf(error) }), 'err');
    return;
  }
  await reloadLanguages();
  showToast(translate('lang.removed', { name: language.name }));
}

/** Shows the user's language folder in the system's file manager (desktop only). */
export async function openLanguagesFolder(): Promise<void> {
  try {
    const folder = await invokeCommand<string>('locales_dir');
    // The shell answers false when the system has nothing that opens the folder.
    const opened: unknown = await openWithSystem(folder);
    if (opened === false) throw new Error(folder);
  } catch (error) {
    showToast(translate('lang.openFolderError', { msg: messageOf(error) }), 'err');
  }
}

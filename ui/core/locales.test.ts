// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BUILTIN_LANGUAGES, parseLanguageFile, writeLanguageFile } from './language_file';

/** Every UI text key, grouped by its first component. */
const KEY_GROUPS: Record<string, string> = {
  about: 'credits desc privacy',
  app: 'addFiles confirmClose openProject settings',
  cloud:
    'addFolder customFolder davAuth davHint davName davOk davPassword davPreset davTest davUrl davUser folderName ' +
    'getApps intro noneFound open privacy refresh syncHint syncTitle syncedFolder thisComputer',
  common: 'cancel close',
  consent:
    'accept accepted banner bannerTitle check confidential liability noneAccepted offlineTip revoke revoked terms ' +
    'title upload useOffline',
  dialog: 'allFiles audioFiles exportFolder projectFiles subtitleFiles transcriptFiles xmlFiles',
  drop: 'choose release sub title',
  editor:
    'addSpeaker blocks blocksDone blocksHint checkClean checkCount checkHint checkNext checkPrev deleteSeg empty ' +
    'enableSpeakers find findPh follow matches mergeNext noSpeakers redo replaceAll replacePh replaced seconds segment ' +
    'speaker speakers stats subtitleCheck times tooFast tooFastHint tooLong tooLongHint tooShortHint undo',
  engine: 'assemblyai.desc deepgram.desc groq.desc openai.desc server.desc whisperLocal.desc',
  err:
    'badKey clipboard deepgramLanguage engineStopped export modelUnloadable needAssembly needDeepgram needGroq needOpenai needServer openProject save ' +
    'screen screenKept screenReload subtitleEmpty subtitleHeader subtitleTime tooBigUnsupported unsupportedFormat',
  export:
    'all.failed all.failedText all.folderHint all.hint all.progress all.save all.title ' +
    'cloudHint cueCps cueGap cueLines cueMax cueMin cueRules docTitle format karaoke karaokeSrt lineWidth manageClouds ' +
    'noClouds oneLine paragraphs pdfCloud pdfHint printPdf save saveTo speakers timestamps title where',
  feat: 'export.d export.t langs.d langs.t speakers.d speakers.t',
  fmt: 'csv docx html json md odt pdf qmr rtf srt txt vtt',
  job: 'audioLang configure copy engine export failed liveText retranscribe retranscribeGo retranscribeHint save sourceLang task taskTranscribe taskTranslate transcribe',
  lang:
    'auto col.code col.complete col.language col.source col.version export exportTemplate formatHelp formatTitle ' +
    'import importError imported intro newTemplate openFolder openFolderError remove removeError removed restore src.builtin ' +
    'src.user',
  meta: 'date duration engine language source',
  model: 'base large small tiny',
  notify: 'done',
  player: 'cannotPlay noWave pause pickMedia play position speed timeline timelineHint unavailable waveLoading zoomIn zoomOut',
  price: 'credits free freeKey paid',
  progress: 'detectLang piece position processing queued rateLimit',
  recovery: 'discard restore text title',
  settings:
    'autoStart clearModels cloudKeys decoding decodingHint defaultAudioLang defaultEngine defaultTask ffmpegMissing getKey ' +
    'hideKey keysHint modelsSize onlineJobs onlineJobsHint server serverKey serverModel serverRequests serverRequestsHint ' +
    'serverUpload serverUpload.flac serverUpload.wav serverUrl showKey system tab.about tab.cloud tab.engines tab.general ' +
    'tab.languages theme uiLang whisperHint whisperModel',
  side: 'confirmRemove empty exportAll files remove transcribeAll',
  status: 'decoding done error model queued ready transcribing uploading waiting',
  tag: 'needsKey offline speakers uploads',
  theme: 'auto dark light',
  toast: 'copied exported exportedAll modelsCleared saved savedCloud',
};

const ALL_KEYS = Object.entries(KEY_GROUPS).flatMap(([group, rest]) => rest.split(' ').map((key) => `${group}.${key}`));

function fileText(code: string): string {
  return readFileSync(join(import.meta.dirname, '../../locales', `${code}.xml`), 'utf8');
}

function placeholders(text: string): string[] {
  return (text.match(/\{[A-Za-z0-9_]+\}/g) ?? []).sort();
}

const english = parseLanguageFile(fileText('en'), 'builtin');

describe('the compiled-in language files', () => {
  it('English holds exactly the UI keys listed above, each once', () => {
    expect(new Set(ALL_KEYS).size).toBe(ALL_KEYS.length);
    expect(Object.keys(english.strings).sort()).toEqual([...ALL_KEYS].sort());
  });

  it.each(BUILTIN_LANGUAGES.map((language) => [language.code, language] as const))(
    '%s carries its names, direction, version and author, and every English key with its placeholders',
    (code, expected) => {
      const text = fileText(code);
      const language = parseLanguageFile(text, 'builtin');
      expect(language).toMatchObject({ ...expected, version: '1.1.1', author: 'Quillmere' });
      expect(Object.keys(language.strings).sort()).toEqual(Object.keys(english.strings).sort());
      for (const key of ALL_KEYS) {
        expect(placeholders(language.strings[key]), `${code} ${key}`).toEqual(placeholders(english.strings[key]));
        expect(language.strings[key].trim(), `${code} ${key}`).not.toBe('');
      }
      // Laid out exactly as the exporter writes it, so an export of a built-in language diffs cleanly.
      expect(writeLanguageFile(language, english, false)).toBe(text);
    },
  );

  it('Russian says the audio is being sent, not loaded, while it goes to a service', () => {
    // "Загрузка" reads as loading (the same word as reading a file in), which is not what happens.
    expect(parseLanguageFile(fileText('ru'), 'builtin').strings['status.uploading']).toBe('Отправка аудио');
  });
});

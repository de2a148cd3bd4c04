import { copyFileSync, existsSync, mkdtempSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe } from 'vitest';
import { converted, spokenWav } from './audio_fixtures';
import { builtUi, chromium, openUiInChromium, type BrowserUi } from './browser_ui';
import { launchApp, type RunningApp } from './launch_app';
import { editorScenarios, unavailableAudioScenario, unplayableFormatScenario } from './transcript_editor';

const SPEECH =
  'Hello there. General Kenobi. You are a bold one. The price is five dollars and fifty cents. ' +
  'Back to you, price watchers. That is all for today, thank you for listening.';

describe.skipIf(!existsSync(chromium))('the transcript editor in a plain browser', () => {
  let ui: BrowserUi;

  beforeAll(async () => {
    // The audio is served beside the UI, from the same origin.
    spokenWav(builtUi(), 'talk', SPEECH);
    converted(join(builtUi(), 'talk.wav'), join(builtUi(), 'talk.wma'), ['-c:a', 'wmav2']);
    ui = await openUiInChromium({ args: ['--mute-audio', '--autoplay-policy=no-user-gesture-required'] });
  }, 240_000);
  afterAll(async () => {
    await ui?.close();
  });

  editorScenarios(() => ({ page: ui.page, audio: { url: '/talk.wav' } }));
  // A project opened in a plain browser has no file to play.
  unavailableAudioScenario(() => ({ page: ui.page, audio: {} }), () => ({}));
  unplayableFormatScenario(() => ({ page: ui.page, audio: {} }), () => ({ url: '/talk.wma' }));
});

describe('the transcript editor in the desktop app', () => {
  let app: RunningApp;
  let audioDir: string;
  let moved: string;

  beforeAll(async () => {
    audioDir = mkdtempSync(join(tmpdir(), 'qmr-editor-audio-'));
    spokenWav(audioDir, 'talk', SPEECH);
    converted(join(audioDir, 'talk.wav'), join(audioDir, 'talk.wma'), ['-c:a', 'wmav2']);
    // A file the job knew, moved away after the job was made.
    moved = join(audioDir, 'moved.wav');
    copyFileSync(join(audioDir, 'talk.wav'), moved);
    renameSync(moved, join(audioDir, 'elsewhere.wav'));
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1' } });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(audioDir, { recursive: true, force: true });
  });

  editorScenarios(() => ({ page: app.page, audio: { path: join(audioDir, 'talk.wav') } }));
  unavailableAudioScenario(() => ({ page: app.page, audio: {} }), () => ({ path: moved }));
  unplayableFormatScenario(() => ({ page: app.page, audio: {} }), () => ({ path: join(audioDir, 'talk.wma') }));
});

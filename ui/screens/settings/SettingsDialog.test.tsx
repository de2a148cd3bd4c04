// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings, settingsStore } from '../../core/settings';
import { installFakeHost, type FakeHost } from '../../core/test_host';
import { toastStore } from '../../core/toasts';
import { useStore } from '../../core/use_store';
import { closeSettings, openSettings, windowStore } from '../../core/window_store';
import { SettingsDialog } from './SettingsDialog';
import { buttonNamed, click, enter, fieldLabelled, loadBuiltinLanguages, mount, press, settle, toastTexts, type Mounted } from './test_support';

/** The dialog as the main window shows it: open while the window state names a tab. */
function OpenSettings() {
  const tab = useStore(windowStore, (state) => state.settingsTab);
  return tab && <SettingsDialog tab={tab} onTab={openSettings} onClose={closeSettings} />;
}

let shown: Mounted | undefined;
let host: FakeHost | undefined;

async function openOn(tab: string): Promise<HTMLElement> {
  openSettings(tab);
  shown = await mount(<OpenSettings />);
  await settle();
  return shown.container;
}

function selectedTab(container: HTMLElement): string | null {
  return container.querySelector('[role="tab"][aria-selected="true"]')?.textContent ?? null;
}

beforeAll(() => loadBuiltinLanguages());

// Each test mounts the whole dialog; on a busy machine that alone can take seconds.
vi.setConfig({ testTimeout: 30_000 });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  settingsStore.setState({ s: { ...defaultSettings }, loaded: true });
  toastStore.setState({ toasts: [] });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  shown?.unmount();
  shown = undefined;
  host?.remove();
  host = undefined;
  closeSettings();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the settings dialog', () => {
  it('shows its five tabs as a tab list and opens General for an unknown tab', async () => {
    const container = await openOn('no-such-tab');
    const tabs = [...container.querySelectorAll('[role="tablist"] [role="tab"]')].map((tab) => tab.textContent);
    expect(tabs).toEqual(['General', 'Engines', 'Cloud', 'Languages', 'About']);
    expect(selectedTab(container)).toBe('General');
    expect(document.activeElement?.textContent).toBe('General');
    expect(container.querySelector('[role="tabpanel"]')?.getAttribute('aria-labelledby')).toBe(
      container.querySelector('[role="tab"][aria-selected="true"]')?.id,
    );
  });

  it('moves between tabs with the arrow keys, Home and End, wrapping at the ends', async () => {
    const container = await openOn('general');
    const tabList = container.querySelector('[role="tablist"]')!;
    const steps: [string, string][] = [
      ['ArrowRight', 'Engines'],
      ['End', 'About'],
      ['ArrowRight', 'General'],
      ['ArrowLeft', 'About'],
      ['Home', 'General'],
    ];
    for (const [key, expected] of steps) {
      await press(tabList, key);
      expect([key, selectedTab(container), document.activeElement?.textContent]).toEqual([key, expected, expected]);
    }
  });

  it('closes on Escape', async () => {
    const container = await openOn('about');
    await press(container, 'Escape');
    expect(windowStore.getState().settingsTab).toBeNull();
  });
});

describe('the General tab', () => {
  it('lists "Same as system" first, then the languages by name, and stores each choice at once', async () => {
    const container = await openOn('general');
    const uiLang = fieldLabelled<HTMLSelectElement>(container, 'Interface language');
    const options = [...uiLang.options].map((option) => [option.value, option.textContent]);
    expect(options[0]).toEqual(['', 'Same as system']);
    expect(options).toContainEqual(['en', 'English']);
    expect(options).toContainEqual(['it', 'Italiano — Italian']);
    expect(options.slice(1, 3).map(([code]) => code)).toEqual(['de', 'en']);

    await enter(uiLang, 'ar');
    await enter(fieldLabelled<HTMLSelectElement>(container, 'Appearance'), 'dark');
    await enter(fieldLabelled<HTMLSelectElement>(container, 'Default engine'), 'deepgram');
    await enter(fieldLabelled<HTMLSelectElement>(container, 'Default audio language'), 'pt');
    await click(fieldLabelled(container, 'Start transcribing as soon as I add a file'));
    expect(settingsStore.getState().s).toMatchObject({ uiLang: 'ar', theme: 'dark', engine: 'deepgram', audioLang: 'pt', autoStart: true });
  });

  it('offers the default task beside a default engine that can translate', async () => {
    const container = await openOn('general');
    const task = fieldLabelled<HTMLSelectElement>(container, 'Default task');
    expect([...task.options].map((option) => option.textContent)).toEqual(['Transcribe', 'Translate to English']);
    await enter(task, 'translate');
    expect(settingsStore.getState().s.task).toBe('translate');
    await enter(fieldLabelled<HTMLSelectElement>(container, 'Default engine'), 'assemblyai');
    expect(() => fieldLabelled(container, 'Default task')).toThrow('no field labelled Default task');
  });
});

describe('the Engines tab', () => {
  it('stores keys without the blanks around them and the server address exactly as typed', async () => {
    const container = await openOn('engines');
    const groq = fieldLabelled(container, 'Groq');
    expect([groq.type, groq.autocomplete, groq.getAttribute('spellcheck'), groq.placeholder]).toEqual(['password', 'off', 'false', 'gsk_…']);

    await enter(groq, '  gsk_pasted \n');
    await enter(fieldLabelled(container, 'OpenAI'), ' sk-abc ');
    await enter(fieldLabelled(container, 'Key (optional)'), ' local ');
    await enter(fieldLabelled(container, 'Address (OpenAI-compatible)'), ' http://10.0.0.2:9000/v1 ');
    expect(settingsStore.getState().s).toMatchObject({
      groqKey: 'gsk_pasted',
      openaiKey: 'sk-abc',
      serverKey: 'local',
      serverUrl: ' http://10.0.0.2:9000/v1 ',
    });
    expect(groq.value).toBe('gsk_pasted');

    const toggles = container.querySelectorAll<HTMLButtonElement>('button[aria-label="Show key"]');
    expect(toggles).toHaveLength(5);
    await click(toggles[0]);
    expect(groq.type).toBe('text');
    expect(toggles[0].getAttribute('aria-label')).toBe('Hide key');
  });

  it('links each online service to the page where its keys are made', async () => {
    const container = await openOn('engines');
    const links = [...container.querySelectorAll<HTMLAnchorElement>('a.settings-key-link')].map((link) => [link.href, link.rel]);
    expect(links).toEqual([
      ['https://console.groq.com/keys', 'noopener noreferrer'],
      ['https://www.assemblyai.com/dashboard/signup', 'noopener noreferrer'],
      ['https://console.deepgram.com/signup', 'noopener noreferrer'],
      ['https://platform.openai.com/api-keys', 'noopener noreferrer'],
    ]);
  });

  it('shows the downloaded models in MB and deletes them', async () => {
    host = installFakeHost({
      commands: { models_size: () => 80_499_999, speech_release: () => null, models_clear: () => null, ffmpeg_path: () => null },
    });
    const container = await openOn('engines');
    expect(container.querySelector('.settings-models-size')?.textContent).toBe('Downloaded models: 80 MB');

    await click(buttonNamed(container, 'Delete models'));
    await settle();
    // The engine lets go of the model it holds before its file goes.
    expect(host.calls.map((call) => call.name).filter((name) => name !== 'models_size' && name !== 'ffmpeg_path')).toEqual(['speech_release', 'models_clear']);
    expect(container.querySelector('.settings-models-size')?.textContent).toBe('Downloaded models: 0 MB');
    expect(buttonNamed(container, 'Delete models').disabled).toBe(true);
    expect(toastTexts()).toEqual(['ok: Models deleted']);
  });

  it('keeps the size and shows no toast when deleting fails, and stays at 0 when the size is unknown', async () => {
    host = installFakeHost({
      commands: {
        models_size: () => 2_000_000,
        speech_release: () => null,
        models_clear: () => Promise.reject('Permission denied (os error 13)'),
        ffmpeg_path: () => null,
      },
    });
    let container = await openOn('engines');
    await click(buttonNamed(container, 'Delete models'));
    await settle();
    expect(container.querySelector('.settings-models-size')?.textContent).toBe('Downloaded models: 2 MB');
    expect(toastTexts()).toEqual([]);

    shown!.unmount();
    host.remove();
    host = installFakeHost({ commands: { models_size: () => Promise.reject('No such file'), ffmpeg_path: () => null } });
    container = (shown = await mount(<OpenSettings />)).container;
    await settle();
    expect(container.querySelector('.settings-models-size')?.textContent).toBe('Downloaded models: 0 MB');
    expect(buttonNamed(container, 'Delete models').disabled).toBe(true);
  });

  it.each([
    ['a path', () => '/usr/bin/ffmpeg', '✓ ffmpeg: /usr/bin/ffmpeg'],
    ['none', () => null, 'ffmpeg not found: optional, only needed for rarer formats'],
    ['no answer yet', () => new Promise(() => undefined), '…'],
    ['a failure', () => Promise.reject('broken'), '…'],
  ])('shows the external decoder line for %s', async (_, answer, expected) => {
    host = installFakeHost({ commands: { models_size: () => 0, ffmpeg_path: answer } });
    const container = await openOn('engines');
    expect(container.querySelector('.settings-decoder')?.textContent).toContain(expected);
  });

  it('leaves out the models and decoder lines in a plain browser', async () => {
    const container = await openOn('engines');
    expect(container.querySelector('.settings-models')).toBeNull();
    expect(container.querySelector('.settings-decoder')).toBeNull();
    expect(container.textContent).toContain('The model is downloaded once from Hugging Face');
  });
});

describe('the About tab', () => {
  it('lists the accepted services and shows the warning again after a revoke', async () => {
    settingsStore.getState().set({ consent: { groq: '2025-03-14T09:00:00.000Z' } });
    const container = await openOn('about');
    expect(container.textContent).toContain('Quillmere 1.1.1');
    const date = new Date('2025-03-14T09:00:00.000Z').toLocaleDateString('en');
    expect(container.textContent).toContain(`Warning accepted for: Groq Whisper (${date})`);

    await click(buttonNamed(container, 'Show the warning again'));
    expect(settingsStore.getState().s.consent).toEqual({});
    expect(container.textContent).toContain('The warning has not been accepted for any online service yet.');
    expect(toastTexts()).toEqual(['ok: The warning will appear again the next time you use an online service.']);
  });
});

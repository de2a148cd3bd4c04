import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { launchApp } from './launch_app';

// Screenshots land in e2e/.artifacts for a person to look at; the test checks what can be checked.
const artifacts = join(import.meta.dirname, '.artifacts');

describe.each([
  ['en', 'light', 'ltr'],
  ['ar', 'dark', 'rtl'],
])('the app in %s with the %s theme', (uiLang, theme, dir) => {
  it(`boots with lang="${uiLang}", dir="${dir}" and data-theme="${theme}"`, async () => {
    const home = mkdtempSync(join(tmpdir(), 'qmr-look-'));
    const data = join(home, 'data', 'app.quillmere.desktop');
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, 'settings.json'), JSON.stringify({ uiLang, theme }, null, 2));
    const app = await launchApp({ home });
    try {
      const seen = await app.page.evaluate(() => ({
        lang: document.documentElement.lang,
        dir: document.documentElement.dir,
        theme: document.documentElement.getAttribute('data-theme'),
      }));
      expect(seen).toEqual({ lang: uiLang, dir, theme });
      mkdirSync(artifacts, { recursive: true });
      await app.page.screenshot({ path: join(artifacts, `main-${uiLang}-${theme}.png`) });
    } finally {
      await app.close();
      rmSync(home, { recursive: true, force: true });
    }
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { shortcutLabel } from './shortcuts';
import { applyTheme } from './theme';

describe('shortcut labels', () => {
  it.each([
    ['MacIntel', '', '⌘O'],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', '⌘O'],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', 'Ctrl+O'],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0) Macintosh-like', 'Ctrl+O'],
  ])('platform %j, agent %j gives %s', (platform, agent, label) => {
    expect(shortcutLabel('O', platform, agent)).toBe(label);
  });
});

describe('the theme attribute', () => {
  it('is absent for "auto" and carries any other value', () => {
    const root = document.documentElement;
    applyTheme('dark', root);
    expect(root.getAttribute('data-theme')).toBe('dark');
    applyTheme('auto', root);
    expect(root.hasAttribute('data-theme')).toBe(false);
  });
});

/**
 * The colour theme: "auto" follows the system's light or dark preference (no attribute on the root
 * element); any other value is set as `data-theme` for the style sheet to follow.
 */
export function applyTheme(theme: string, root: HTMLElement = document.documentElement): void {
  if (theme === 'auto') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', theme);
}

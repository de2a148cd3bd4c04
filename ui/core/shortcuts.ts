/** True on Apple platforms: "mac" in the platform string, or in the user agent when that is empty. */
export function isApplePlatform(platform: string, userAgent: string): boolean {
  return /mac/i.test(platform || userAgent);
}

/** "⌘O" on Apple platforms, "Ctrl+O" elsewhere. */
export function shortcutLabel(
  keys: string,
  platform: string = globalThis.navigator?.platform ?? '',
  userAgent: string = globalThis.navigator?.userAgent ?? '',
): string {
  return isApplePlatform(platform, userAgent) ? `⌘${keys}` : `Ctrl+${keys}`;
}

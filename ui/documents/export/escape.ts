/** Escapes for markup. `&` goes first so that the entities added after it stay intact. */

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export function escapeXml(text: string): string {
  return escapeHtml(text).replace(/'/g, '&apos;');
}

/** Escapes for markup, in the order `&`, `<`, `>`, `"` (and `'` for XML), so no entity is escaped twice. */

const HTML_SPECIAL = /[&<>"]/g;
const XML_SPECIAL = /[&<>"']/g;
const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

const entity = (character: string) => ENTITIES[character];

export function escapeHtml(text: string): string {
  return text.replace(HTML_SPECIAL, entity);
}

export function escapeXml(text: string): string {
  return text.replace(XML_SPECIAL, entity);
}

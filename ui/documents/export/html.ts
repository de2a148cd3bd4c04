import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import { escapeHtml } from './escape';
import type { ExportOptions } from './formats';
import { exportRows, metadataRows, shownSpeaker } from './rows';

const STYLE_LINES = [
  'body{font-family:-apple-system,"Segoe UI",Roboto,"Noto Sans","Noto Sans CJK SC","Noto Sans Arabic","PingFang SC","Hiragino Sans",sans-serif;color:#0F2C4F;max-width:780px;margin:40px auto;padding:0 24px;line-height:1.6}',
  'h1{font-size:26px;margin:0 0 12px;color:#0F2C4F}h1:after{content:"";display:block;width:64px;height:4px;margin-top:10px;border-radius:2px;background:linear-gradient(90deg,#1667A8,#17B3A9)}',
  'table{border-collapse:collapse;font-size:13px;margin:0 0 24px}th{text-align:start;padding:2px 14px 2px 0;color:#5b6b80;font-weight:600}td{padding:2px 0}',
  'p{margin:0 0 12px}.ts{font:12px ui-monospace,Menlo,Consolas,monospace;color:#1667A8;background:#EAF3FB;border-radius:4px;padding:1px 5px}.sp{color:#0F2C4F}',
];
/** Printing uses the page margins and the full page width. */
const PRINT_STYLE_LINE = '@page{margin:18mm}body{margin:0;max-width:none}';

/**
 * A standalone web page of the transcript. For printing (`forPrint`) the style sheet gains the page
 * rule. Every paragraph finds its own writing direction with dir="auto".
 */
export function htmlDocument(transcript: Transcript, options: ExportOptions, forPrint: boolean): string {
  const title = escapeHtml(options.title);
  const lang = transcript.language === 'auto' ? '' : escapeHtml(transcript.language);
  const style = [...STYLE_LINES, forPrint ? PRINT_STYLE_LINE : ''].join('\n');
  const metadata = metadataRows(transcript, options)
    .map(({ label, value }) => `<tr><th>${escapeHtml(label)}</th><td dir="auto">${escapeHtml(value)}</td></tr>`)
    .join('');
  const paragraphs = exportRows(transcript, options, false).map((row) => {
    let line = '<p dir="auto">';
    if (options.timestamps) line += `<span class="ts">${clockTime(row.start, false)}</span> `;
    const name = shownSpeaker(transcript, row, options);
    if (name) line += `<b class="sp">${escapeHtml(name)}:</b> `;
    return `${line}${escapeHtml(row.text)}</p>`;
  });
  return [
    '<!doctype html>',
    `<html lang="${lang}"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>${title}</title>`,
    `<meta name="generator" content="Quillmere"><style>${style}</style></head>`,
    `<body><h1 dir="auto">${title}</h1><table>${metadata}</table>`,
    ...paragraphs,
    '</body></html>',
  ].join('\n');
}

export function writeHtml(transcript: Transcript, options: ExportOptions): string {
  return htmlDocument(transcript, options, false);
}

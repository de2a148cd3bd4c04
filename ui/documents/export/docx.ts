import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions } from './formats';
import { exportRows, isRightToLeft, metadataRows, shownSpeaker, type ExportRow } from './rows';

// Sizes are half-points, spacing twentieths of a point, as Office Open XML counts them.
const NAVY = '0F2C4F';
const GREY = '5B6B80';
const BLUE = '1667A8';
const SMALL = 18;

type DocxLibrary = typeof import('docx');
type Run = InstanceType<DocxLibrary['TextRun']>;

function rowParagraph(
  { Paragraph, TextRun }: DocxLibrary,
  nameRun: (name: string) => Run,
  transcript: Transcript,
  options: ExportOptions,
  row: ExportRow,
): InstanceType<DocxLibrary['Paragraph']> {
  const rightToLeft = isRightToLeft(row.text);
  const runs: Run[] = [];
  if (options.timestamps) {
    runs.push(new TextRun({ text: `${clockTime(row.start, false)}  `, color: BLUE, font: 'Consolas', size: SMALL }));
  }
  const name = shownSpeaker(transcript, row, options);
  if (name) runs.push(nameRun(name));
  runs.push(new TextRun(rightToLeft ? { text: row.text, rightToLeft: true } : { text: row.text }));
  return new Paragraph({ spacing: { after: 160 }, ...(rightToLeft ? { bidirectional: true } : {}), children: runs });
}

/** A Word document: title, metadata in small grey, then one paragraph per row. */
export async function writeDocx(transcript: Transcript, options: ExportOptions): Promise<Uint8Array> {
  // The DOCX writer is large and only this export needs it, so it is loaded on first use.
  const docx = await import('docx');
  const { Document, Packer, Paragraph, TextRun } = docx;
  const metadata = metadataRows(transcript, options).map(
    ({ label, value }) =>
      new Paragraph({
        spacing: { after: 40 },
        children: [
          new TextRun({ text: `${label}: `, bold: true, color: GREY, size: SMALL }),
          new TextRun({ text: value, size: SMALL }),
        ],
      }),
  );
  // Runs are written out without being changed, so every row of a speaker can share one name run:
  // that spares a third of the run objects of a long transcript.
  const nameRuns = new Map<string, Run>();
  const nameRun = (name: string) => {
    let run = nameRuns.get(name);
    if (!run) nameRuns.set(name, (run = new TextRun({ text: `${name}: `, bold: true, color: NAVY })));
    return run;
  };
  const rows = exportRows(transcript, options, false).map((row) => rowParagraph(docx, nameRun, transcript, options, row));
  const document = new Document({
    creator: 'Quillmere',
    lastModifiedBy: 'Quillmere',
    title: options.title,
    description: `${options.sourceName} · ${transcript.engine}`,
    styles: { default: { document: { run: { font: 'Calibri', size: 22 } } } },
    sections: [
      {
        children: [
          new Paragraph({ style: 'Title', children: [new TextRun({ text: options.title, color: NAVY })] }),
          ...metadata,
          new Paragraph({}),
          ...rows,
        ],
      },
    ],
  });
  return Packer.pack(document, 'uint8array');
}

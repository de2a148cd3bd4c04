/** Transcript documents: the model and its operations, files and project files, and the exports. */
export {
  joinText,
  newId,
  partsConsistent,
  plainText,
  segmentPieces,
  taskOf,
  type Segment,
  type SegmentPart,
  type Word,
  type Transcript,
  type TranscriptionTask,
} from './transcript';
export { countBlocks, groupIntoBlocks } from './blocks';
export { chunkText, splitIntoSentences } from './sentences';
export { bareText, wordsConsistent } from './words';
export { mergeSegments, mergeWithNext, splitSegment, splitSegmentIn } from './segment_ops';
export { safeFileName, speakerName, stripExtension } from './names';
export { pickTextFile, saveFile } from './files';
export { printHtml } from './print';
export { openProjects, parseProject, PROJECT_EXTENSION, projectJson, saveProject, type OpenedJob, type ProjectJob } from './project';
export * from './export';

/** The synthetic Whisper on native ONNX Runtime (onnxruntime-node): the limit of this machine. */
import * as ort from 'onnxruntime-node';
import type { WhisperDimensions, WhisperSize } from './dimensions';
import { loadWhisperRunner, loadWhisperSessions, type RuntimeBuild, type WhisperRunner, type WhisperSessions } from './window_runner';

function nativeBuild(threads: number): RuntimeBuild {
  const options: ort.InferenceSession.SessionOptions = {
    intraOpNumThreads: threads,
    interOpNumThreads: 1,
    executionMode: 'sequential',
    graphOptimizationLevel: 'all',
  };
  return {
    session: (path) => ort.InferenceSession.create(path, options),
    tensor: (type: ort.Tensor.Type, data: ort.Tensor.DataType | boolean[], dims: number[]) =>
      new ort.Tensor(type, data as ort.Tensor.DataType, dims),
  };
}

export function loadNativeWhisper(folder: string, size: WhisperSize, threads: number): Promise<WhisperRunner> {
  return loadWhisperRunner(nativeBuild(threads), folder, size);
}

export function loadNativeSessions(
  encoderFile: string,
  decoderFile: string,
  dims: WhisperDimensions,
  threads: number,
): Promise<WhisperSessions> {
  return loadWhisperSessions(nativeBuild(threads), encoderFile, decoderFile, dims);
}

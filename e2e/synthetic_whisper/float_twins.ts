/**
 * One synthetic Whisper with float weights (no quantisation; matrices of values that 16-bit floats
 * hold exactly), written twice from the same graphs: as the ONNX encoder and merged decoder, of
 * 32-bit floats, that the window runner loads, and as a whisper.cpp model file. Plain
 * random weights: the decoder follows no answer pattern, so each runtime's scores come from the
 * weights alone and any difference in how the two read or compute them shows.
 *
 *   <folder>/encoder_model.onnx, <folder>/decoder_model_merged.onnx, <folder>/ggml-<size>-f16.bin
 */
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { decoderGraph } from './decoder';
import { WHISPER_SIZES, type WhisperDimensions, type WhisperSize } from './dimensions';
import { encoderGraph } from './encoder';
import { writeFloatGgml } from './ggml_writer';
import { writeModel } from './onnx_graph';

const OPSET = 17;

export interface FloatTwins {
  dims: WhisperDimensions;
  encoderFile: string;
  decoderFile: string;
  ggmlFile: string;
}

export function floatTwins(folder: string, size: WhisperSize): FloatTwins {
  const dims = WHISPER_SIZES[size];
  mkdirSync(folder, { recursive: true });
  const twins = {
    dims,
    encoderFile: join(folder, 'encoder_model.onnx'),
    decoderFile: join(folder, 'decoder_model_merged.onnx'),
    ggmlFile: join(folder, `ggml-${size}-f16.bin`),
  };
  const encoder = encoderGraph(dims, 1, 'float');
  const decoder = decoderGraph(dims, 2, 'float');
  writeModel(twins.encoderFile, encoder, { opset: OPSET });
  writeModel(twins.decoderFile, decoder, { opset: OPSET });
  writeFloatGgml(twins.ggmlFile, dims, encoder, decoder);
  return twins;
}

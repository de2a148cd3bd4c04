/**
 * The speech engine's runtime against native ONNX Runtime: one model's random float weights, written
 * as ONNX files and as a whisper.cpp file, read the same features to the same scores. A difference
 * in how either writer lays out a tensor, or either runtime reads or computes one (a transpose, a
 * convolution's kernel order, a layer norm, a position table, the attention scaling, the projection
 * onto the vocabulary), changes the scores of every step.
 */
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { FRAMES, MEL_BINS } from './dimensions';
import { floatTwins, type FloatTwins } from './float_twins';
import { hostTool } from './host_tool';
import { loadNativeSessions } from './native_runner';
import { FIRST_LANGUAGE, START_OF_TRANSCRIPT, TRANSCRIBE } from './vocabulary';
import { Random } from './weights';
import { bestToken } from './window_runner';

const dir = mkdtempSync(join(tmpdir(), 'qmr-cross-check-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const PROMPT = [START_OF_TRANSCRIPT, FIRST_LANGUAGE, TRANSCRIBE];
const STEPS = 30;
/**
 * How far whisper.cpp's scores may be from ONNX Runtime's, as a share of the scores' standard
 * deviation. The two do not compute alike: whisper.cpp rounds the convolutions' input, the
 * activations entering its 16-bit matrix products and its attention's keys and values to 16 bits,
 * and takes GELU from a 16-bit table. Measured on this model: 0.0035 to 0.0049 at every step, with
 * the encoder's flash attention as the engine builds it, or with upstream's plain attention.
 * Upstream's flash attention over padded keys moves the scores by 0.1; a misread tensor moves them
 * further: 0.14 with one convolution's kernel taps reversed, 0.24 with one decoder layer's key
 * projection untransposed, 0.35 with a query and a value bias swapped, 0.7 with the attention
 * scaled by 1/d instead of 1/√d, 2.6 to 3.6 with a value projection untransposed, a layer norm's
 * scale and shift swapped, the decoder's position table off by one, or the scores taken before the
 * final norm.
 */
const SCORE_TOLERANCE = 0.02;
/** Scores within the tolerance can swap two tokens only when the best leads by less than twice it. */
const CLEAR_LEAD = 2 * SCORE_TOLERANCE;

interface Steps {
  tokens: number[];
  logits: Float32Array[];
}

/** ONNX Runtime chooses each next token greedily from its raw scores. */
async function onnxSteps(twins: FloatTwins, features: Float32Array): Promise<Steps> {
  const sessions = await loadNativeSessions(twins.encoderFile, twins.decoderFile, twins.dims, 1);
  try {
    const window = await sessions.openWindow(features);
    const steps: Steps = { tokens: [], logits: [] };
    let input = PROMPT;
    for (let step = 0; step < STEPS; step++) {
      const scores = (await window.step(input)).slice();
      const best = bestToken(scores);
      steps.logits.push(scores);
      steps.tokens.push(best);
      input = [best];
    }
    return steps;
  } finally {
    await sessions.release();
  }
}

/** whisper.cpp is fed the tokens ONNX Runtime chose, so that one early difference cannot hide the later steps. */
function whisperSteps(model: string, featuresFile: string, follow: number[]): Steps {
  const output = execFileSync(
    hostTool('whisper_decode_steps'),
    [model, featuresFile, '--prompt', PROMPT.join(','), '--steps', String(STEPS), '--follow', follow.join(','), '--threads', '1'],
    // As in the host's tests: waiting threads sleep rather than spin on a machine busy with other tests.
    { env: { ...process.env, OMP_WAIT_POLICY: 'passive' }, maxBuffer: 64 << 20, encoding: 'utf8' },
  );
  const parsed = JSON.parse(output) as { tokens: number[]; logits: string[] };
  return {
    tokens: parsed.tokens,
    logits: parsed.logits.map((text) => {
      const bytes = Buffer.from(text, 'base64');
      return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    }),
  };
}

function spread(values: Float32Array): number {
  let sum = 0;
  let squares = 0;
  for (const value of values) {
    sum += value;
    squares += value * value;
  }
  const mean = sum / values.length;
  return Math.sqrt(squares / values.length - mean * mean);
}

/** How far the best score stands above the second best. */
function margin(values: Float32Array): number {
  let [first, second] = [-Infinity, -Infinity];
  for (const value of values) {
    if (value > first) [first, second] = [value, first];
    else if (value > second) second = value;
  }
  return first - second;
}

function largestDifference(a: Float32Array, b: Float32Array): number {
  let largest = 0;
  for (let i = 0; i < a.length; i++) largest = Math.max(largest, Math.abs(a[i] - b[i]));
  return largest;
}

it('reads the same weights to the same scores and tokens in ONNX Runtime and in whisper.cpp', async () => {
  const twins = floatTwins(dir, 'tiny');
  // Log-mel features of whisper's range, the same array to both runtimes.
  const features = new Random(7).floats(MEL_BINS * FRAMES, 1);
  const featuresFile = join(dir, 'features.f32');
  writeFileSync(featuresFile, features);

  const onnx = await onnxSteps(twins, features);
  const whisper = whisperSteps(twins.ggmlFile, featuresFile, onnx.tokens.slice(0, -1));
  expect(whisper.logits).toHaveLength(STEPS);

  const problems = onnx.logits.flatMap((scores, step) => {
    const scale = spread(scores);
    const difference = largestDifference(scores, whisper.logits[step]) / scale;
    const lead = margin(scores) / scale;
    const found: string[] = [];
    if (difference > SCORE_TOLERANCE) found.push(`step ${step}: scores differ by ${difference.toFixed(4)} of their spread`);
    if (lead > CLEAR_LEAD && whisper.tokens[step] !== onnx.tokens[step]) {
      found.push(`step ${step}: whisper.cpp chose ${whisper.tokens[step]}, ONNX Runtime ${onnx.tokens[step]} (lead ${lead.toFixed(3)})`);
    }
    return found;
  });
  expect(problems).toEqual([]);
  // Plain random weights still make a varied answer: the steps really depend on position and token.
  expect(new Set(onnx.tokens).size).toBeGreaterThan(STEPS / 3);
}, 120_000);

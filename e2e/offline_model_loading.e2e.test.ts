/**
 * The offline engine's model loading in the real app, against the bundled model runtime and a
 * local model hub: hub files come through the host's model cache and are read back over the asset
 * scheme, a file the hub lacks reaches the runtime as missing, and downloads report progress.
 *
 * The hub serves a Whisper repository's configuration, processor and tokenizer files but no ONNX
 * weights (there is no real model to serve offline), so every load ends at the runtime's own
 * "file not found" for the first weight file it asks for.
 */
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Job } from '../ui/transcription/job';
import { spokenWav, type SpokenFile } from './audio_fixtures';
import { launchApp, type RunningApp } from './launch_app';
import { startLocalHub, type LocalHub } from './local_hub';

const REPOSITORY = 'onnx-community/whisper-tiny';
const BASE = `${REPOSITORY}/resolve/main/`;

/** The tokenizer is padded past the host's 2 MB progress step, as real tokenizers are that large. */
const TOKENIZER_BYTES = 3_000_000;

function whisperTinyFiles(): Map<string, string> {
  const special = ['<|endoftext|>', '<|startoftranscript|>', '<|en|>', '<|it|>', '<|translate|>', '<|transcribe|>', '<|notimestamps|>'];
  const firstSpecial = 50257;
  const tokenizer = {
    version: '1.0',
    truncation: null,
    padding: null,
    added_tokens: special.map((content, i) => ({
      id: firstSpecial + i,
      content,
      single_word: false,
      lstrip: false,
      rstrip: false,
      normalized: false,
      special: true,
    })),
    normalizer: null,
    pre_tokenizer: { type: 'ByteLevel', add_prefix_space: false, trim_offsets: true, use_regex: true },
    post_processor: null,
    decoder: { type: 'ByteLevel', add_prefix_space: true, trim_offsets: true, use_regex: true },
    model: { type: 'BPE', dropout: null, unk_token: null, continuing_subword_prefix: '', end_of_word_suffix: '', fuse_unk: false, vocab: { a: 0, b: 1 }, merges: [] },
  };
  const tokenizerText = JSON.stringify(tokenizer);
  return new Map([
    [
      `${BASE}config.json`,
      JSON.stringify({
        architectures: ['WhisperForConditionalGeneration'],
        model_type: 'whisper',
        d_model: 384,
        encoder_layers: 4,
        decoder_layers: 4,
        encoder_attention_heads: 6,
        decoder_attention_heads: 6,
        num_mel_bins: 80,
        vocab_size: 51865,
        max_source_positions: 1500,
        max_target_positions: 448,
        decoder_start_token_id: 50258,
        eos_token_id: 50257,
        pad_token_id: 50257,
        bos_token_id: 50257,
      }),
    ],
    [
      `${BASE}generation_config.json`,
      JSON.stringify({
        decoder_start_token_id: 50258,
        eos_token_id: 50257,
        lang_to_id: { '<|en|>': 50259, '<|it|>': 50260 },
        task_to_id: { translate: 50261, transcribe: 50262 },
        no_timestamps_token_id: 50263,
        is_multilingual: true,
        max_length: 448,
      }),
    ],
    [
      `${BASE}preprocessor_config.json`,
      JSON.stringify({
        feature_extractor_type: 'WhisperFeatureExtractor',
        processor_class: 'WhisperProcessor',
        feature_size: 80,
        sampling_rate: 16000,
        hop_length: 160,
        chunk_length: 30,
        n_fft: 400,
        n_samples: 480000,
        nb_max_frames: 3000,
        padding_side: 'right',
        padding_value: 0,
        return_attention_mask: false,
      }),
    ],
    [`${BASE}tokenizer_config.json`, JSON.stringify({ tokenizer_class: 'WhisperTokenizer', model_max_length: 1024 })],
    [`${BASE}tokenizer.json`, tokenizerText + ' '.repeat(TOKENIZER_BYTES - tokenizerText.length)],
  ]);
}

interface RunRecord {
  job: Job;
  history: { status: string; progress: number; detail?: string }[];
  /** Everything the page fetched during the run. */
  fetched: string[];
  /** The host's "qmr://model-progress" events during the run. */
  progressEvents: { url: string; loaded: number; total: number }[];
}

describe('loading the offline model through a local hub', () => {
  let dir: string;
  let speech: SpokenFile;
  let hub: LocalHub;
  let app: RunningApp;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-offline-'));
    speech = spokenWav(dir, 'speech', 'Offline transcription loads its model first.');
    // The weights' 404s come last, so that the served files are complete when the load fails.
    hub = await startLocalHub(whisperTinyFiles(), { missingAfterMs: 500 });
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1', QMR_HUB_PREFIX: hub.prefix } });
    await app.page.evaluate(() =>
      window.__qmrTest!.settingsStore.getState().set({ engine: 'whisper-local', whisperModel: 'tiny', audioLang: 'en' }),
    );
  });
  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await hub?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  /**
   * Adds the speech file as a job (or starts the existing one again) and waits until it stops. The
   * file is handed over as the page's own bytes, as a browser hands it: a file on disk would go to
   * the host's native engine, and this test is about the page's runtime.
   */
  function runJob(): Promise<RunRecord> {
    return app.page.evaluate(
      async (base64) => {
        const store = window.__qmrTest!.jobStore;
        const fetched: string[] = [];
        const pageFetch = window.fetch;
        window.fetch = (input, init) => {
          fetched.push(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url);
          return pageFetch(input, init);
        };
        const progressEvents: RunRecord['progressEvents'] = [];
        const unlisten = await window.__qmrHost!.listen('qmr://model-progress', (event) =>
          progressEvents.push(event.payload as RunRecord['progressEvents'][number]),
        );
        if (store.getState().jobs.length === 0) {
          const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
          const file = new File([bytes], 'speech.wav', { type: 'audio/wav' });
          store.getState().addFiles([{ name: file.name, size: file.size, mime: file.type, file }]);
        }
        const id = store.getState().jobs[0].id;
        const history: RunRecord['history'] = [];
        const job = await new Promise<Job>((resolve) => {
          const unsubscribe = store.subscribe((state) => {
            const current = state.jobs.find((candidate) => candidate.id === id)!;
            history.push({ status: current.status, progress: current.progress, detail: current.detail });
            if (history.length > 1 && ['done', 'error', 'ready'].includes(current.status)) {
              unsubscribe();
              resolve(current);
            }
          });
          void store.getState().start(id);
        });
        window.fetch = pageFetch;
        unlisten();
        return { job, history, fetched, progressEvents };
      },
      readFileSync(speech.path).toString('base64'),
    );
  }

  const cacheName = (file: string) => `${BASE}${file}`.replace(/[^A-Za-z0-9.-]/g, '_');
  const assetUrlOf = (path: string) => app.page.evaluate((path) => window.__qmrHost!.assetUrl(path), path);
  const SERVED = ['config.json', 'generation_config.json', 'preprocessor_config.json', 'tokenizer_config.json', 'tokenizer.json'];

  it('downloads hub files into the model cache, reads them back from disk and fails on missing weights as "file not found"', async () => {
    const run = await runJob();

    expect(run.job.status).toBe('error');
    expect(run.job.error).toMatch(
      new RegExp(`^Could not locate file: "${hub.prefix}${BASE}onnx/(encoder_model|decoder_model_merged)_quantized\\.onnx"`),
    );
    // The host downloaded every file once (its User-Agent); the page never went to the hub itself.
    const asked = hub.requests.map((request) => request.path);
    expect(new Set(asked).size).toBe(asked.length);
    expect(asked).toEqual(expect.arrayContaining(SERVED.map((file) => BASE + file)));
    expect(hub.requests.every((request) => request.userAgent === 'Quillmere (desktop transcription app)')).toBe(true);
    expect(run.fetched.filter((url) => url.startsWith(hub.prefix))).toEqual([]);

    // The runtime gives up at the first missing weight file while the other one may still be on its
    // way (its download claim exists until the hub's 404 arrives): wait for every download to end.
    const models = join(app.dataDir, 'models');
    await expect.poll(() => readdirSync(models).sort(), { timeout: 10_000 }).toEqual(SERVED.map(cacheName).sort());
    // The runtime reads these before it asks for any weights.
    for (const file of ['config.json', 'preprocessor_config.json', 'tokenizer_config.json']) {
      expect(run.fetched).toContain(await assetUrlOf(join(models, cacheName(file))));
    }

    // Each download ends with a report of the whole file; the large one reports on the way too.
    const tokenizerUrl = `${hub.prefix}${BASE}tokenizer.json`;
    expect(run.progressEvents.filter((event) => event.url === tokenizerUrl).at(-1)).toEqual({
      url: tokenizerUrl,
      loaded: TOKENIZER_BYTES,
      total: TOKENIZER_BYTES,
    });
    const model = run.history.filter((entry) => entry.status === 'model');
    expect(model.some((entry) => entry.progress > 0 && entry.progress < 100 && entry.detail === '2 / 3 MB')).toBe(true);
    expect(model.at(-1)).toEqual({ status: 'model', progress: 100, detail: '3 / 3 MB' });
  });

  it('takes cached files from disk on the next load and asks the hub again only for the missing ones', async () => {
    const before = hub.requests.length;
    const run = await runJob();

    expect(run.job.status).toBe('error');
    expect(run.job.error).toMatch(/^Could not locate file: /);
    const again = hub.requests.slice(before).map((request) => request.path);
    expect(again.length).toBeGreaterThan(0);
    expect(again.filter((path) => !path.startsWith(`${BASE}onnx/`))).toEqual([]);
    expect(run.fetched).toContain(await assetUrlOf(join(app.dataDir, 'models', cacheName('config.json'))));
  });
});

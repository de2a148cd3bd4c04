import { describe, expect, it } from 'vitest';
import { createModelFetch } from './model_fetch_routing';

const HUB = 'https://hub.test/';

function routing(modelFetch: (url: string) => Promise<string>) {
  const fetched: string[] = [];
  const fetch = createModelFetch({
    hubPrefix: HUB,
    modelFetch,
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    fetch: async (input) => {
      fetched.push(String(input));
      return new Response('bytes', { status: 200 });
    },
  });
  return { fetch, fetched };
}

describe('the desktop model fetch', () => {
  it('reads hub files from the host cache through the asset protocol, and other files directly', async () => {
    const asked: string[] = [];
    const { fetch, fetched } = routing(async (url) => (asked.push(url), '/data/models/onnx-community_whisper-base_config.json'));
    const hubFile = `${HUB}onnx-community/whisper-base/resolve/main/config.json`;
    expect(await (await fetch(new URL(hubFile))).text()).toBe('bytes');
    await fetch('app://localhost/assets/ort.wasm');
    expect(asked).toEqual([hubFile]);
    expect(fetched).toEqual([
      `asset://localhost/${encodeURIComponent('/data/models/onnx-community_whisper-base_config.json')}`,
      'app://localhost/assets/ort.wasm',
    ]);
  });

  it('turns a hub refusal into an empty answer with its status, and passes other failures on', async () => {
    const missing = routing(async () => Promise.reject('HTTP 404'));
    const answer = await missing.fetch(`${HUB}x/resolve/main/preprocessor_config.json`);
    expect([answer.status, await answer.text()]).toEqual([404, '']);
    expect(missing.fetched).toEqual([]);

    const offline = routing(async () => Promise.reject('Could not resolve host: hub.test'));
    await expect(offline.fetch(`${HUB}x/resolve/main/config.json`)).rejects.toThrow('Could not resolve host: hub.test');
  });
});

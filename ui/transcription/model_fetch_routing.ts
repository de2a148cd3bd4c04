/**
 * The model runtime's file fetching in the desktop app: files from the model hub come through the
 * host's model cache and are then read from disk over the asset protocol; everything else (the
 * runtime's own WebAssembly, for one) goes to the page's ordinary fetch.
 */

export interface ModelFetchHost {
  /** URLs starting with this go through the cache. */
  hubPrefix: string;
  /** The host's `model_fetch`: the cached file's local path, downloading it first when needed. */
  modelFetch(url: string): Promise<string>;
  assetUrl(path: string): string;
  fetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response>;
}

function urlOf(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

/** The hub's refusal ("HTTP 404"), carried in the host's failure text. */
const HUB_STATUS = /HTTP (\d{3})/;

export function createModelFetch(host: ModelFetchHost): (input: RequestInfo | URL, init?: RequestInit) => Promise<Response> {
  return async (input, init) => {
    const url = urlOf(input);
    if (!url.startsWith(host.hubPrefix)) return host.fetch(input, init);
    let localPath: string;
    try {
      localPath = await host.modelFetch(url);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      const status = Number(HUB_STATUS.exec(message)?.[1]);
      // A file the hub does not have must look missing to the runtime (some files are optional).
      if (status >= 200 && status <= 599) return new Response(null, { status });
      throw error instanceof Error ? error : new Error(message);
    }
    return host.fetch(host.assetUrl(localPath), init);
  };
}

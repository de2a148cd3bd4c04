import { hostConfig } from './host_bridge';

/**
 * Addresses of the outside services. The desktop host hands over its values (tests override them
 * there); a plain browser uses the production addresses.
 */
export const DEFAULT_HUB_PREFIX = 'https://huggingface.co/';

export const DEFAULT_API_HOSTS: Record<ApiService, string> = {
  groq: 'https://api.groq.com/openai/v1',
  openai: 'https://api.openai.com/v1',
  assemblyai: 'https://api.assemblyai.com',
  deepgram: 'https://api.deepgram.com',
};

export type ApiService = 'groq' | 'openai' | 'assemblyai' | 'deepgram';

/** The only URL prefix whose files go through the host's model cache. */
export function hubPrefix(): string {
  return hostConfig()?.hubPrefix ?? DEFAULT_HUB_PREFIX;
}

/** Base URL of an online engine's API, without a trailing slash. */
export function apiBase(service: ApiService): string {
  return hostConfig()?.apiHosts[service] ?? DEFAULT_API_HOSTS[service];
}

import { hostConfig } from './host_bridge';

/**
 * Addresses of the outside services. The desktop host hands over its values (tests override them
 * there); a plain browser uses the production addresses.
 */
export const DEFAULT_HUB_PREFIX = 'https://huggingface.co/';

export const DEFAULT_API_HOSTS: Record<ApiService, string> = {
  groq: 'https://api.groq.com',
  openai: 'https://api.openai.com',
  assemblyai: 'https://api.assemblyai.com',
  deepgram: 'https://api.deepgram.com',
};

export type ApiService = 'groq' | 'openai' | 'assemblyai' | 'deepgram';

/** The only URL prefix whose files go through the host's model cache. */
export function hubPrefix(): string {
  return hostConfig()?.hubPrefix ?? DEFAULT_HUB_PREFIX;
}

/** Origin of an online engine's API (scheme and host, no path); the engines add the fixed paths. */
export function apiBase(service: ApiService): string {
  return hostConfig()?.apiHosts[service] ?? DEFAULT_API_HOSTS[service];
}

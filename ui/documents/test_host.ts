/**
 * A stand-in for the desktop shell in tests: dialogs answer what the test queued, and the file
 * commands really read and write files, so what is saved can be opened again.
 */
import { readFileSync, writeFileSync } from 'node:fs';

type DialogAnswer = string | string[] | null;

export interface TestHost {
  /** Every command and shell call, in order. */
  calls: { name: string; args: Record<string, unknown> }[];
  /** Answers for the next dialogs, taken in order. */
  dialogAnswers: DialogAnswer[];
  /** Command names that fail with this message instead of running. */
  failures: Map<string, string>;
  remove(): void;
}

function runCommand(name: string, args: Record<string, unknown>): unknown {
  const path = String(args.path);
  switch (name) {
    case 'write_text_file':
      writeFileSync(path, String(args.contents));
      return null;
    case 'write_binary_file':
      writeFileSync(path, Buffer.from(String(args.base64), 'base64'));
      return null;
    case 'read_text_file':
      try {
        return readFileSync(path, 'utf8');
      } catch {
        throw 'No such file or directory (os error 2)';
      }
    default:
      throw `unknown command: ${name}`;
  }
}

export function installTestHost(): TestHost {
  const host: TestHost = {
    calls: [],
    dialogAnswers: [],
    failures: new Map(),
    remove: () => delete window.__qmrHost,
  };
  window.__qmrHost = {
    invoke: async (name, args) => {
      host.calls.push({ name, args });
      const failure = host.failures.get(name);
      if (failure !== undefined) throw failure;
      return runCommand(name, args);
    },
    shell: async (name, args) => {
      host.calls.push({ name, args });
      return host.dialogAnswers.shift() ?? null;
    },
    listen: async () => () => {},
    assetUrl: (path) => `asset://localhost${path}`,
    config: { hubPrefix: 'http://127.0.0.1/', apiHosts: {} },
  };
  return host;
}

/**
 * whisper.cpp's own HTTP server (build/whisper-server, built with the host's tests from the pinned
 * source) as a real OpenAI-compatible transcription service: started on a free local port with a
 * synthetic model, answering on the OpenAI path, and ended by the test that started it.
 */
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { freePort } from './launch_app';

export interface WhisperServer {
  /** The address the own-server engine takes (its paths end in "/audio/transcriptions"). */
  url: string;
  /** What the server printed so far, for a failing test's message. */
  log(): string;
  close(): Promise<void>;
}

/** Beside the app under test when it was built there, else in the tree's build folder. */
function serverProgram(): string {
  const candidates = [
    process.env.QMR_APP ? join(dirname(resolve(process.env.QMR_APP)), 'whisper-server') : '',
    resolve(import.meta.dirname, '..', process.env.QMR_BUILD_DIR ?? 'build', 'whisper-server'),
  ];
  const found = candidates.find((path) => path !== '' && existsSync(path));
  if (!found) throw new Error('whisper-server not found (build it with: ninja -C build whisper-server)');
  return found;
}

async function waitUntilHealthy(url: string, ended: () => boolean, log: () => string): Promise<void> {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    if (ended()) throw new Error(`whisper-server ended before it listened\n${log().slice(-3000)}`);
    try {
      if ((await fetch(`${url}/health`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((done) => setTimeout(done, 200));
  }
  throw new Error(`whisper-server did not become ready in time\n${log().slice(-3000)}`);
}

/** Starts the server on `model`, in `folder` (where it would put converted uploads). */
export async function startWhisperServer(model: string, folder: string): Promise<WhisperServer> {
  const port = await freePort();
  const child = spawn(
    serverProgram(),
    // As the README tells users to start it: on the OpenAI path, detecting the language when a
    // request names none.
    ['--model', model, '--host', '127.0.0.1', '--port', String(port), '--inference-path', '/v1/audio/transcriptions', '-l', 'auto', '--threads', '2'],
    // ggml's OpenMP threads spin only briefly before they sleep, as in the app: the machine is shared with it.
    { cwd: folder, env: { ...process.env, GOMP_SPINCOUNT: '3000' }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let output = '';
  const collect = (chunk: Buffer) => (output += chunk.toString());
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  let ended = false;
  const exited = new Promise<void>((done) => {
    child.once('exit', () => {
      ended = true;
      done();
    });
    child.once('error', (error) => {
      ended = true;
      output += `${error.message}\n`;
      done();
    });
  });
  const origin = `http://127.0.0.1:${port}`;
  try {
    await waitUntilHealthy(origin, () => ended, () => output);
  } catch (error) {
    child.kill('SIGKILL');
    await exited;
    throw error;
  }
  return {
    url: `${origin}/v1`,
    log: () => output,
    async close() {
      if (!ended) child.kill('SIGTERM');
      await exited;
    },
  };
}

/** The host's helper programs for tests, built with the host's tests into the build folder. */
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';

/** A program beside the app under test when it was built there, else in the tree's build folder. */
export function hostTool(name: string): string {
  const candidates = [
    process.env.QMR_APP ? join(dirname(resolve(process.env.QMR_APP)), name) : '',
    resolve(import.meta.dirname, '..', '..', process.env.QMR_BUILD_DIR ?? 'build', name),
  ];
  const found = candidates.find((path) => path !== '' && existsSync(path));
  if (!found) throw new Error(`${name} not found (build it with: ninja -C build ${name})`);
  return found;
}

import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vite';

const root = import.meta.dirname;
const localesDir = join(root, 'locales');

/** Serves and bundles the compiled-in language files under "/locales/". */
function localeFiles(): Plugin {
  const files = () => readdirSync(localesDir).filter((name) => name.endsWith('.xml'));
  return {
    name: 'qmr-locales',
    configureServer(server) {
      server.middlewares.use('/locales', (req, res, next) => {
        const name = decodeURIComponent((req.url ?? '').replace(/^\//, '').split('?')[0]);
        if (!files().includes(name)) return next();
        res.setHeader('Content-Type', 'application/xml; charset=utf-8');
        res.end(readFileSync(join(localesDir, name)));
      });
    },
    generateBundle() {
      for (const name of files()) {
        this.emitFile({ type: 'asset', fileName: `locales/${name}`, source: readFileSync(join(localesDir, name)) });
      }
    },
  };
}

export default defineConfig({
  root: resolve(root, 'ui'),
  publicDir: resolve(root, 'assets'),
  base: '/',
  plugins: [localeFiles()],
  build: {
    outDir: resolve(root, 'dist'),
    emptyOutDir: true,
    // The desktop web view is Chromium 102 (Qt WebEngine 6.4).
    target: 'chrome102',
    chunkSizeWarningLimit: 4096,
    // One style sheet for the whole UI: a part of the window loaded later is styled the moment it shows.
    cssCodeSplit: false,
    assetsInlineLimit: 0,
  },
  worker: { format: 'es' },
});

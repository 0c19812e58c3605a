import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { licenses } from './build-tools/licenses';

// The page is served from the application's embedded table under a strict policy: no inline
// script, no eval, every file under /assets/.
export default defineConfig({
  plugins: [react(), licenses(fileURLToPath(new URL('.', import.meta.url)))],
  base: '/',
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    include: ['test/**/*.test.ts', 'test/**/*.test.tsx'],
    env: { TZ: 'UTC' },
    // The suite runs beside the other tests of ctest; a loaded machine must not fail a test by
    // its running time.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});

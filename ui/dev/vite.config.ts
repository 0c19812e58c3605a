// A build of the page with a stand-in for the shell, for looking at the screens in a browser.
// Never part of the application: the real build is ../vite.config.ts and has no entry here.
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { licenses } from '../build-tools/licenses';

const here = import.meta.dirname;

export default defineConfig({
  root: here,
  plugins: [react(), licenses(resolve(here, '..'))],
  server: { fs: { allow: [resolve(here, '..'), resolve(here, '../../src/btc/data')] } },
  build: { outDir: resolve(here, 'dist'), emptyOutDir: true },
  preview: { port: 4180, strictPort: true },
});

import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The host serves dist/ from memory; asset URLs stay relative to index.html.
export default defineConfig({
  root: 'ui',
  base: './',
  plugins: [react()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // The host embeds exactly what is built: one style sheet, the page's script, and the
    // chunks it loads later (code grammars), so rarely used code costs the start nothing.
    cssCodeSplit: false,
    modulePreload: false,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      output: {
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: { port: 5173, strictPort: true },
});

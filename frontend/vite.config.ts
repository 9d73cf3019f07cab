import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page is served from app://localhost/ inside the program, so asset URLs stay relative.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
  },
});

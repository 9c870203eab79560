import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath, URL } from "node:url";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  // The maker's hosts come from config/hosts.json beside the front end.
  server: { fs: { allow: [fileURLToPath(new URL("..", import.meta.url))] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Every asset is embedded into the executable; inline nothing into the page, so the one
    // inline script stays the pre-paint theme script.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        // Libraries change less often than our code: a chunk of their own, preloaded by the page.
        manualChunks: (id: string) => (id.includes("/node_modules/") ? "vendor" : undefined),
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    // A file's first render also pays for warming up jsdom and the module graph; on a loaded
    // machine running every file at once that alone can take several seconds. It stays above the
    // page waits' own bound (src/test/setup.ts), so a wait that runs out says what it waited for.
    testTimeout: 60_000,
  },
});

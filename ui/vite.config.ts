import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    // The built files are compiled into the program; no source maps ship with them.
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
    // A zone with daylight saving time, so that local-time code meets a DST change in tests.
    env: { TZ: "America/New_York" },
    // Rendering under jsdom is slow on a loaded machine; no test measures time itself.
    testTimeout: 30_000,
    // Half the cores: beside the other suites a worker for each core could not start within
    // vitest's fixed minute on a loaded machine.
    maxWorkers: "50%",
  },
});

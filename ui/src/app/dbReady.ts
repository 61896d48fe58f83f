// Whether the native side has reported its database ready. It says so once, shortly after the
// window shows and long before start-up gets to wait for it, so the page listens from the
// moment its script loads and remembers what it heard.
import { listen } from "@/bridge";

interface Watch {
  ready: boolean;
  // Listening was refused: nobody can tell, so nobody waits.
  refused: boolean;
  waiters: Set<() => void>;
  unlisten?: () => void;
}

let watch: Watch | undefined;

export function watchDbReady(): void {
  if (watch) return;
  const w: Watch = { ready: false, refused: false, waiters: new Set() };
  watch = w;
  try {
    w.unlisten = listen("db-ready", () => {
      w.ready = true;
      for (const wake of [...w.waiters]) wake();
    });
  } catch {
    w.refused = true;
  }
}

// Resolves once the database has reported ready (at once when it already has), or after `ms`.
export function waitForDbReady(ms: number): Promise<void> {
  watchDbReady();
  const w = watch!;
  if (w.ready || w.refused) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      w.waiters.delete(done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    w.waiters.add(done);
  });
}

// Forgets what was heard and stops listening (tests, which change the bridge between cases).
export function resetDbReadyWatch(): void {
  watch?.unlisten?.();
  watch = undefined;
}

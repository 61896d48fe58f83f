// Whether the native side has opened its database. It says so once (`db-ready`), shortly after
// the window shows and long before start-up gets to wait for it; the shell hands that outcome
// to a page that loads or listens later, and the page listens from the moment its script loads
// and remembers what it heard. The native start-up goes on in a fixed order, so any of its
// later events also says the database step is over (opened, or failed for good: waiting longer
// would not help).
import { listen } from "@/bridge";

const AFTER_DATABASE = [
  "db-ready",
  "db-init-error",
  "app-init-phase",
  "app-initialized",
  "sync-service-ready",
  "sync-service-error",
  "auto_sync_started",
];

interface Watch {
  ready: boolean;
  // Listening was refused: nobody can tell, so nobody waits.
  refused: boolean;
  waiters: Set<() => void>;
  unlisten: (() => void)[];
}

let watch: Watch | undefined;

export function watchDbReady(): void {
  if (watch) return;
  const w: Watch = { ready: false, refused: false, waiters: new Set(), unlisten: [] };
  watch = w;
  const heard = () => {
    w.ready = true;
    for (const wake of [...w.waiters]) wake();
  };
  try {
    for (const event of AFTER_DATABASE) w.unlisten.push(listen(event, heard));
  } catch {
    w.refused = true;
  }
}

// Resolves once the database step is over (at once when it already is), or after `ms`.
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
  for (const unlisten of watch?.unlisten ?? []) unlisten();
  watch = undefined;
}

// Places of the tracking providers in the provider tree; each renders its children until
// the tracker brings its own.
import type { ReactNode } from "react";

export function GlobalTimerProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

export function IdleTimeoutProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

export function SessionStatsSync() {
  return null;
}

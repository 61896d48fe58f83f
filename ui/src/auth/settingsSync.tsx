// While signed in: the settings refreshed from /me every five minutes (the first after five).
import { useAtomValue, useStore } from "jotai";
import { useEffect, type ReactNode } from "react";

import { authAtom } from "./session";
import { loadUserSettings } from "./settings";

export const SETTINGS_REFRESH_MS = 300_000;

export function SettingsSyncProvider({ children }: { children: ReactNode }) {
  const store = useStore();
  const auth = useAtomValue(authAtom);
  const signedIn = auth.isAuthenticated && !auth.loading;

  useEffect(() => {
    if (!signedIn) return;
    const timer = setInterval(() => {
      loadUserSettings(store).catch((error) =>
        console.warn("⚠️ SettingsSyncProvider: settings refresh failed:", error),
      );
    }, SETTINGS_REFRESH_MS);
    return () => clearInterval(timer);
  }, [signedIn, store]);

  return <>{children}</>;
}

// Shows the loading screen until start-up has decided whether a user is signed in; nothing
// below it mounts before that.
import { useStore } from "jotai";
import { useEffect, useState, type ReactNode } from "react";

import { readAuthData } from "@/auth/session";
import { loadUserSettings } from "@/auth/settings";
import { TOKEN_CHECK_INTERVAL_MS, hourlyTokenCheck, runStartup, startupCacheCheck } from "./startup";
import { currentWindowLabel } from "./windowLabel";

export const LOADING_MESSAGES = [
  "Loading your workspace...",
  "Checking credentials...",
  "Restoring your session...",
  "Syncing your data...",
  "Almost ready...",
];

export function LoadingScreen() {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setIndex((i) => (i + 1) % LOADING_MESSAGES.length), 1800);
    return () => clearInterval(timer);
  }, []);
  return (
    <div className="fixed inset-0 flex flex-col items-center justify-center gap-6 bg-white" data-testid="loading-screen">
      <img src="/Logo-03.svg" alt="Vantrell" className="h-10" />
      <div className="relative h-16 w-16">
        <div className="absolute inset-0 animate-spin rounded-full border-4 border-transparent border-t-[#485df9]" />
        <div
          className="absolute inset-2 animate-spin rounded-full border-4 border-transparent border-b-[#485df9]/30"
          style={{ animationDuration: "1.5s", animationDirection: "reverse" }}
        />
      </div>
      <p className="text-sm font-medium text-[#485df9]">{LOADING_MESSAGES[index]}</p>
      <p className="text-xs text-gray-500">Vantrell Desktop</p>
    </div>
  );
}

export function AppInitializer({ children }: { children: ReactNode }) {
  const store = useStore();
  const [ready, setReady] = useState(false);

  useEffect(() => {
    let live = true;
    // The countdown window never has a user: the session, its caches and its tokens are the
    // main window's alone, which keeps the storage the windows share current.
    const signedInWindow = currentWindowLabel() !== "countdown";
    // The cache check works on the session the page found, before start-up rewrites it.
    if (signedInWindow) void startupCacheCheck(readAuthData()?.userId, () => loadUserSettings(store));
    runStartup(store).finally(() => {
      if (live) setReady(true);
    });
    const tokenCheck = signedInWindow
      ? setInterval(() => void hourlyTokenCheck(store), TOKEN_CHECK_INTERVAL_MS)
      : undefined;
    return () => {
      live = false;
      clearInterval(tokenCheck);
    };
  }, [store]);

  return ready ? <>{children}</> : <LoadingScreen />;
}

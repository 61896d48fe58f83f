// While signed in: the page heartbeat (every 10 min once tracking is initialised, never two
// within 30 s, and when the page becomes visible) and the 30 s forced-logout poll.
import { useAtomValue, useStore } from "jotai";
import { useEffect, useRef, type ReactNode } from "react";
import { useNavigate } from "react-router";

import { sendAttendanceHeartbeat } from "@/auth/heartbeat";
import { authAtom } from "@/auth/session";
import { currentlyTrackingState, trackingInitializedAtom } from "@/tracking/state";
import { checkForcedLogout } from "./logout";

export const HEARTBEAT_INTERVAL_MS = 600_000;
export const HEARTBEAT_MIN_GAP_MS = 30_000;
export const FORCE_LOGOUT_POLL_MS = 30_000;

export function HeartbeatProvider({ children }: { children: ReactNode }) {
  const store = useStore();
  const navigate = useNavigate();
  const auth = useAtomValue(authAtom);
  const initialized = useAtomValue(trackingInitializedAtom);
  const lastSent = useRef<number | null>(null);
  const signedIn = auth.isAuthenticated && !auth.loading;

  const send = useRef(async () => {
    if (lastSent.current !== null && Date.now() - lastSent.current < HEARTBEAT_MIN_GAP_MS) {
      console.log("⏭️ Heartbeat: Skipping - too soon since last heartbeat");
      return;
    }
    try {
      await sendAttendanceHeartbeat(store.get(currentlyTrackingState).workSeconds ?? 0);
      lastSent.current = Date.now();
    } catch (error) {
      console.error("❌ Heartbeat: Failed to send:", error);
    }
  }).current;

  useEffect(() => {
    if (!signedIn || !initialized) return;
    void send();
    const timer = setInterval(() => void send(), HEARTBEAT_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [signedIn, initialized, send]);

  useEffect(() => {
    if (!signedIn) return;
    const onVisible = () => {
      if (document.visibilityState === "visible") void send();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => document.removeEventListener("visibilitychange", onVisible);
  }, [signedIn, send]);

  useEffect(() => {
    if (!auth.isAuthenticated) return;
    const timer = setInterval(() => {
      checkForcedLogout(store)
        .then((ended) => {
          if (ended) navigate("/signin", { replace: true, state: { reason: "force_logout" } });
        })
        .catch(() => {});
    }, FORCE_LOGOUT_POLL_MS);
    return () => clearInterval(timer);
  }, [auth.isAuthenticated, store, navigate]);

  return <>{children}</>;
}

// Keeps the totals in line with the native side while the clock is not counting, and the
// "break" status in line with the native break.
import { useAtomValue, useStore } from "jotai";
import { useEffect, useRef } from "react";

import { getBreakStatus, getLiveTotals, getTrackingStatus, setStatus, statusOf, writeTotals } from "./native";
import {
  breakStartTimeAtom,
  currentBreakItemAtom,
  currentlyTrackingState,
  trackingInitializedAtom,
  trackingStatusAtom,
} from "./state";

export function SessionStatsSync() {
  const store = useStore();
  const isInitialized = useAtomValue(trackingInitializedAtom);
  const trackingStatus = useAtomValue(trackingStatusAtom);
  const lastCorrection = useRef(0);

  useEffect(() => {
    if (!isInitialized) return;
    const current = () => store.get(currentlyTrackingState);

    const syncTotals = async () => {
      if (Date.now() - lastCorrection.current < 10_000) return;
      const status = current().trackingStatus;
      if (status !== "notTracking" && status !== "paused") return;
      try {
        const { total, breaks } = await getLiveTotals();
        const shown = current();
        if (Math.abs(total - shown.totalTrackedSeconds) > 1 || Math.abs(breaks - shown.breakSeconds) > 1) {
          console.log(`🔄 SessionStatsSync: Syncing - Total: ${total}s, Breaks: ${breaks}s`);
          writeTotals(store, total, breaks);
          lastCorrection.current = Date.now();
        }
      } catch {
        // the next turn tries again
      }
    };

    const checkBreak = async () => {
      try {
        const onBreak = (await getBreakStatus()).on_break;
        const status = current().trackingStatus;
        if (onBreak && status !== "break") setStatus(store, "break");
        else if (!onBreak && status === "break") {
          store.set(currentBreakItemAtom, null);
          store.set(breakStartTimeAtom, null);
          setStatus(store, statusOf(await getTrackingStatus()));
        }
      } catch {
        // the next turn tries again
      }
    };

    void syncTotals();
    const totals = setInterval(syncTotals, 15_000);
    const breaks = setInterval(checkBreak, 5000);
    return () => {
      clearInterval(totals);
      clearInterval(breaks);
    };
  }, [isInitialized, trackingStatus, store]);

  return null;
}

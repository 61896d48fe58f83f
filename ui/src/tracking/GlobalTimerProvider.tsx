// The always-mounted clock: loads the day's status and totals from the native side for
// each signed-in user, counts from the wall clock while tracking or on a break, corrects
// drift from the native total and writes the displayed totals back.
import { useAtomValue, useStore } from "jotai";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { invoke, listen } from "@/bridge";
import { userState } from "@/auth/session";
import {
  getBreakStatus,
  getLiveTotals,
  getTrackingStatus,
  saveSessionTime,
  setStatus,
  statusOf,
  writeTotals,
} from "./native";
import { currentlyTrackingState, lastTrackedOnAtom, trackingStatusAtom, type TrackingStatus } from "./state";
import { localDate, trackedSplit } from "./format";

interface Base {
  baseSeconds: number;
  baseBreakSeconds: number;
  baseTimestamp: number;
  // The local date the base's totals belong to.
  baseDay: string;
  breakIntendedSecs: number | null;
  breakTimeAtCap: number | null;
}

interface TimerControls {
  // Takes the native totals as the new base (focus regained, new day).
  resync: () => Promise<void>;
}

const TimerContext = createContext<TimerControls>({ resync: async () => {} });

export const useGlobalTimer = () => useContext(TimerContext);

export const DRIFT_TOLERANCE_SECONDS = 3;
const counting = (status: TrackingStatus) => status === "started" || status === "break";

export function GlobalTimerProvider({ children }: { children: ReactNode }) {
  const store = useStore();
  const user = useAtomValue(userState);
  const userId = user.userId === undefined || user.userId === null ? "" : String(user.userId);
  const status = useAtomValue(trackingStatusAtom);
  const [initialised, setInitialised] = useState(false);

  const lastSaved = useRef({ total: 0, breaks: 0 });
  // Brings the counted totals into the state at once (the clock does not tick while hidden).
  const catchUp = useRef(() => {});
  const pendingSave = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const base = useRef<Base>({
    baseSeconds: 0,
    baseBreakSeconds: 0,
    baseTimestamp: Date.now(),
    baseDay: localDate(),
    breakIntendedSecs: null,
    breakTimeAtCap: null,
  });
  const current = () => store.get(currentlyTrackingState);

  const cancelPending = () => {
    if (pendingSave.current !== undefined) clearTimeout(pendingSave.current);
    pendingSave.current = undefined;
  };

  // A new base of totals for today.
  const rebase = (total: number, breaks: number) => {
    base.current = { ...base.current, baseSeconds: total, baseBreakSeconds: breaks, baseTimestamp: Date.now(), baseDay: localDate() };
  };

  // The totals as the clock counts them now from its base (the native total after each drift
  // correction, plus the time since): what a forced save sends. A break's clock stops at the
  // break's intended end.
  const counted = (status: TrackingStatus) => {
    const b = base.current;
    const c = b.baseSeconds + Math.floor((Date.now() - b.baseTimestamp) / 1000);
    if (status !== "break") return { total: c, breaks: current().breakSeconds, capped: false };
    const cap = b.breakTimeAtCap;
    const total = cap !== null ? Math.min(c, cap) : c;
    return { total, breaks: b.baseBreakSeconds + Math.max(0, total - b.baseSeconds), capped: cap !== null && c >= cap };
  };

  const save = useCallback((total: number, breaks: number, force: boolean) => {
    // Totals counted before the date changed are yesterday's: never saved as today's. Saves
    // go on once the new day's totals have been taken from the native side.
    const yesterdays = () => base.current.baseDay !== localDate();
    if (yesterdays()) return;
    if (!force && lastSaved.current.total === total && lastSaved.current.breaks === breaks) return;
    cancelPending();
    const run = () =>
      yesterdays()
        ? Promise.resolve()
        : saveSessionTime(total, breaks).then(
        () => void (lastSaved.current = { total, breaks }),
        (error) =>
          console.error(
            force ? "❌ GlobalTimerProvider: Failed to force save time:" : "❌ GlobalTimerProvider: Failed to save time:",
            error,
          ),
      );
    if (force) void run();
    else
      pendingSave.current = setTimeout(() => {
        pendingSave.current = undefined;
        void run();
      }, 2000);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Initial load for each signed-in user.
  useEffect(() => {
    setInitialised(false);
    lastSaved.current = { total: 0, breaks: 0 };
    cancelPending();
    if (!userId) return;
    let cancelled = false;
    writeTotals(store, 0, 0);
    (async () => {
      try {
        const native = await getTrackingStatus();
        const { total, breaks } = await getLiveTotals();
        lastSaved.current = { total, breaks };
        base.current = { ...base.current, baseDay: localDate() };
        let next: TrackingStatus = statusOf(native);
        if (next === "started") {
          try {
            if ((await getBreakStatus()).on_break) next = "break";
          } catch {
            // counts as no break
          }
        }
        if (cancelled) return;
        writeTotals(store, total, breaks, next, true);
      } catch (error) {
        console.error("❌ GlobalTimerProvider: Failed to initialize timer state:", error);
      } finally {
        if (!cancelled) setInitialised(true);
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [userId, store]);

  // Counting from the wall clock.
  useEffect(() => {
    if (!initialised || !userId || !counting(status)) return;
    const start = current();
    base.current = {
      baseSeconds: start.totalTrackedSeconds,
      baseBreakSeconds: start.breakSeconds,
      baseTimestamp: Date.now(),
      baseDay: base.current.baseDay,
      breakIntendedSecs: null,
      breakTimeAtCap: null,
    };
    let live = true;
    // One step of the clock. While the window is hidden nothing shows it: the tracking clock
    // stops, and a break's clock only watches for the break's cap.
    const showTracked = (s: number) =>
      store.set(currentlyTrackingState, (x) => ({
        ...x,
        totalTrackedSeconds: s,
        workSeconds: Math.max(0, s - base.current.baseBreakSeconds),
        ...trackedSplit(s),
      }));
    let step: (hidden: boolean) => void;
    if (status === "started") {
      step = () => {
        const s = counted("started").total;
        const now = current();
        if (now.trackingStatus !== "started" || s <= now.totalTrackedSeconds) return;
        save(s, now.breakSeconds, false);
        showTracked(s);
      };
    } else {
      getBreakStatus()
        .then((answer) => {
          const intended = Number(answer.intended_duration_seconds ?? 0);
          if (!live || !answer.on_break || !(intended > 0)) return;
          const remaining = answer.remaining_seconds ?? intended;
          base.current.breakIntendedSecs = intended;
          base.current.breakTimeAtCap = current().totalTrackedSeconds + Math.max(0, Number(remaining) || 0);
        })
        .catch(() => {});
      step = (hidden) => {
        const { total: e, breaks, capped } = counted("break");
        const now = current();
        if (now.trackingStatus !== "break" || !(e > now.totalTrackedSeconds || capped)) return;
        if (hidden && !capped) return;
        save(e, breaks, capped);
        store.set(currentlyTrackingState, (x) => ({
          ...x,
          totalTrackedSeconds: e,
          breakSeconds: breaks,
          ...trackedSplit(e),
          ...(capped ? { workSeconds: Math.max(0, e - breaks), trackingStatus: "notTracking" as const } : {}),
        }));
      };
    }
    const ticks = () => status === "break" || !document.hidden;
    const every = () => step(document.hidden);
    let timer = ticks() ? setInterval(every, 1000) : undefined;
    const onVisibility = () => {
      if (!document.hidden) step(false);
      if (timer !== undefined && !ticks()) {
        clearInterval(timer);
        timer = undefined;
      } else if (timer === undefined && ticks()) timer = setInterval(every, 1000);
    };
    document.addEventListener("visibilitychange", onVisibility);
    catchUp.current = () => step(false);
    return () => {
      live = false;
      catchUp.current = () => {};
      document.removeEventListener("visibilitychange", onVisibility);
      if (timer !== undefined) clearInterval(timer);
      // A stop while hidden: the seconds the clock did not show are counted all the same.
      const hiddenSeconds = status === "started" && document.hidden ? counted("started").total : 0;
      if (hiddenSeconds > current().totalTrackedSeconds) showTracked(hiddenSeconds);
      const last = current();
      if (last.totalTrackedSeconds > 0) save(last.totalTrackedSeconds, last.breakSeconds, true);
    };
  }, [initialised, userId, status, store, save]);

  const resync = useCallback(async () => {
    try {
      const s = current().trackingStatus;
      const [totals, breakStatus] = await Promise.all([
        getLiveTotals(),
        s === "break" ? getBreakStatus() : Promise.resolve(null),
      ]);
      let next = s;
      if (s === "break" && breakStatus && !breakStatus.on_break) {
        next = (await getTrackingStatus()).active ? "started" : "notTracking";
      }
      rebase(totals.total, totals.breaks);
      writeTotals(store, totals.total, totals.breaks, next);
      save(totals.total, totals.breaks, true);
      lastSaved.current = { total: totals.total, breaks: totals.breaks };
    } catch (error) {
      console.error("❌ GlobalTimerProvider: Resync failed:", error);
    }
  }, [store, save]);

  useEffect(() => {
    if (!userId) return;
    return listen("timer-resync", () => void resync());
  }, [userId, resync]);

  // Tracking the native side ended by itself (the countdown's idle stop, the activity
  // thread's safety limit): the display follows the native status.
  useEffect(() => {
    if (!initialised || !userId) return;
    const reconcile = async () => {
      try {
        const native = await getTrackingStatus();
        const s = current().trackingStatus;
        if (s === "break") return;
        // Only ever towards stopped: an answer that raced the stop must not start the clock.
        const next = statusOf(native);
        if (next === "notTracking" && s !== "notTracking") {
          store.set(lastTrackedOnAtom, Date.now());
          setStatus(store, next);
        } else if (next === "paused" && s === "started") setStatus(store, next);
      } catch (error) {
        console.error("❌ GlobalTimerProvider: Failed to reconcile tracking status:", error);
      }
    };
    const offStopped = listen("tracking-stopped", () => void reconcile());
    const offAuto = listen("tracking-auto-stopped", async (payload) => {
      console.warn("⚠️ GlobalTimerProvider: tracking auto-stopped by the native side:", payload);
      // The activity thread has ended; the rest of tracking stops with it.
      await invoke("stop_tracking_users_activity").catch((error) =>
        console.error("❌ GlobalTimerProvider: Failed to stop tracking after auto-stop:", error),
      );
      await reconcile();
    });
    return () => {
      offStopped();
      offAuto();
    };
  }, [initialised, userId, store]);

  // Drift correction and, on a break, the end-of-break watch.
  useEffect(() => {
    if (!userId || !counting(status)) return;
    const drift = setInterval(async () => {
      try {
        // The other checks and the heartbeat read the totals from the state: while hidden
        // they are brought up to date on this check's period.
        if (document.hidden) catchUp.current();
        const { total, breaks } = await getLiveTotals();
        const sameDay = base.current.baseDay === localDate();
        if (sameDay && Math.abs(total - current().totalTrackedSeconds) <= DRIFT_TOLERANCE_SECONDS) return;
        rebase(total, breaks);
        if (counting(current().trackingStatus)) writeTotals(store, total, breaks);
        lastSaved.current = { total, breaks };
      } catch (error) {
        console.error("❌ GlobalTimerProvider: 10 s resync failed:", error);
      }
    }, 10_000);
    let breakWatch: ReturnType<typeof setInterval> | undefined;
    if (status === "break") {
      breakWatch = setInterval(async () => {
        try {
          if ((await getBreakStatus()).on_break) return;
          setStatus(store, statusOf(await getTrackingStatus()));
        } catch (error) {
          console.error("❌ GlobalTimerProvider: break status check failed:", error);
        }
      }, 5000);
    }
    return () => {
      clearInterval(drift);
      if (breakWatch) clearInterval(breakWatch);
    };
  }, [userId, status, store]);

  // Forced saves: every 30 s, on hide and on unload.
  useEffect(() => {
    if (!initialised || !userId) return;
    const forced = () => {
      const s = current().trackingStatus;
      if (!counting(s)) return;
      const { total, breaks } = counted(s);
      save(total, breaks, true);
    };
    const every = setInterval(forced, 30_000);
    const onVisibility = () => {
      if (document.visibilityState === "hidden") forced();
    };
    const onUnload = () => {
      const s = current().trackingStatus;
      if (!counting(s) || base.current.baseDay !== localDate()) return;
      const { total, breaks } = counted(s);
      saveSessionTime(total, breaks).catch((error) =>
        console.error("Failed to save on unload:", error),
      );
    };
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("beforeunload", onUnload);
    return () => {
      clearInterval(every);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("beforeunload", onUnload);
    };
  }, [initialised, userId, store, save]);

  useEffect(() => () => cancelPending(), []);

  const controls = useMemo(() => ({ resync }), [resync]);
  return <TimerContext.Provider value={controls}>{children}</TimerContext.Provider>;
}

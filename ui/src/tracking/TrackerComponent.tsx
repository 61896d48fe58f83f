// The tracker card: today's clock against the target, the status, start / pause / stop and
// the break menu. It drives the native tracking commands and owns the page's status.
import { useAtom, useAtomValue, useSetAtom, useStore } from "jotai";
import { Coffee, Loader2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { invoke, listen } from "@/bridge";
import { errorText } from "@/bridge/transport";
import { userState } from "@/auth/session";
import { userSettings } from "@/auth/settings";
import { sendAppNotification } from "@/app/notifications";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { BREAK_ICONS, getBreaks, toBreakItems } from "./breaks";
import { ErrorPopup, ERROR_POPUP_MS, MessageDialog } from "./ErrorPopup";
import { cut, formatBreakLength, formatClock, formatLastTracked, formatTarget, localDate, splitSeconds } from "./format";
import { useGlobalTimer } from "./GlobalTimerProvider";
import { getLiveTotals, saveTimeWithRetry, setStatus, writeTotals } from "./native";
import { readSwitch } from "./recentSessions";
import {
  activeTaskState,
  breakStartTimeAtom,
  currentBreakItemAtom,
  currentlyTrackingState,
  dailyTargetSecondsAtom,
  lastTrackedOnAtom,
  readLastTrackedOn,
  totalTrackedSecondsAtom,
  trackingStatusAtom,
  type BreakItem,
} from "./state";
import { useAutoStartTracking, type RecordSession } from "./useAutoStartTracking";

const STATUS_LOOK = {
  started: { card: "bg-emerald-600 text-white", tag: "TRACKING STARTED" },
  paused: { card: "bg-amber-400 text-black", tag: "TRACKING PAUSED" },
  break: { card: "bg-amber-400 text-black", tag: "" },
  notTracking: { card: "bg-primary text-white", tag: "" },
} as const;

const nowSeconds = () => Math.floor(Date.now() / 1000);

function breakStartMessage(error: unknown): string {
  const text = errorText(error);
  if (text.includes("Break already active")) return "A break is already in progress. Please end the current break first.";
  if (text.includes("Network")) return "Network error. Please check your connection and try again.";
  return text || "Failed to start break. Please try again.";
}

// Without a box of its own, each second's new digits make the engine lay out and repaint the
// whole scrolling content. A fixed size with layout and paint contained keeps each update to
// the digits that changed: across, three columns of two digits at 2.25rem (1ch is a digit at
// the clock's 1rem) and two 0.75rem gaps, with a little slack; down, a 2.5rem line of digits
// over a 1rem label line. Three-digit hours go back to the natural size.
const CONTAINED_CLOCK = { contain: "layout paint", width: "calc(13.5ch + 1.75rem)", height: "3.5rem" };

// The card's clock on its own: the total changes every second while counting.
function TrackerClock() {
  const total = useAtomValue(totalTrackedSecondsAtom);
  const clock = splitSeconds(total);
  const two = (n: number) => String(n).padStart(2, "0");
  return (
    <div
      className="flex justify-end gap-3 font-mono text-base"
      style={clock.hours < 100 ? CONTAINED_CLOCK : undefined}
      data-testid="clock"
      aria-label={formatClock(total)}
    >
      {[
        [clock.hours, "Hour"],
        [clock.minutes, "Min"],
        [clock.seconds, "Sec"],
      ].map(([value, label]) => (
        <div key={label} className="flex flex-col items-center">
          <span className="text-4xl font-bold">{two(value as number)}</span>
          <span className="text-xs opacity-80">{label}</span>
        </div>
      ))}
    </div>
  );
}

export function TrackerComponent({ recordSession }: { recordSession: RecordSession }) {
  const store = useStore();
  const status = useAtomValue(trackingStatusAtom);
  const target = useAtomValue(dailyTargetSecondsAtom);
  const [activeTask, setActiveTask] = useAtom(activeTaskState);
  const [lastTrackedOn, setLastTrackedOn] = useAtom(lastTrackedOnAtom);
  const breakItem = useAtomValue(currentBreakItemAtom);
  const breakStart = useAtomValue(breakStartTimeAtom);
  const settings = useAtomValue(userSettings);
  const user = useAtomValue(userState);
  const userId = user.userId === undefined || user.userId === null ? "" : String(user.userId);
  const { resync } = useGlobalTimer();
  const setTracking = useSetAtom(currentlyTrackingState);

  const [starting, setStarting] = useState(false);
  const [pausing, setPausing] = useState(false);
  const [stopping, setStopping] = useState(false);
  const [stopSettling, setStopSettling] = useState(false);
  const [breakStarting, setBreakStarting] = useState(false);
  const [loadingMessage, setLoadingMessage] = useState("");
  const [breakEnding, setBreakEnding] = useState(false);
  const [error, setError] = useState("");
  const [noTaskOpen, setNoTaskOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [breaks, setBreaks] = useState<BreakItem[]>([]);
  const [breaksLoading, setBreaksLoading] = useState(true);
  const [remaining, setRemaining] = useState(0);
  const [, setTagTick] = useState(0);
  const preBreakActive = useRef(false);
  const stopRunning = useRef(false);

  useAutoStartTracking(recordSession);

  // The error popup clears itself.
  useEffect(() => {
    if (!error) return;
    const timer = setTimeout(() => setError(""), ERROR_POPUP_MS);
    return () => clearTimeout(timer);
  }, [error]);

  const reportFailure = useCallback((operation: string, failure: unknown) => {
    const lower = operation.toLowerCase();
    console.error(`❌ ${operation} failed:`, failure);
    setError(`Failed to ${lower}: ${errorText(failure)}`);
    void sendAppNotification({ title: "⚠️ Tracking Error", body: `Failed to ${lower}. Please try again.` });
  }, []);

  const markStopped = useCallback(() => {
    const now = Date.now();
    setLastTrackedOn(now);
    if (userId) localStorage.setItem(`lastTrackedOn_${userId}`, String(now));
  }, [setLastTrackedOn, userId]);

  // The last stop of the signed-in user.
  useEffect(() => {
    store.set(lastTrackedOnAtom, readLastTrackedOn(userId));
  }, [userId, store]);

  // Break list, once per visit.
  useEffect(() => {
    let live = true;
    getBreaks()
      .then((answer) => live && setBreaks(toBreakItems(answer.data)))
      .catch((failure) => {
        if (live) setError(failure instanceof Error && failure.message ? failure.message : "Failed to fetch breaks.");
      })
      .finally(() => live && setBreaksLoading(false));
    return () => {
      live = false;
    };
  }, []);

  // A break that ran when the page or the application started.
  useEffect(() => {
    if (store.get(breakStartTimeAtom) !== null) return;
    (async () => {
      try {
        const answer = await invoke<Record<string, unknown>>("check_break_on_startup");
        if (answer?.status === "expired") {
          await sendAppNotification({
            title: "⏰ Break Ended",
            body: `Your ${String(answer.break_type ?? "")} break ended while the app was closed.`,
          });
        } else if (answer?.status === "active") {
          let active = false;
          try {
            active = (await invoke<{ active?: boolean }>("get_tracking_status"))?.active === true;
          } catch {
            // counts as not tracking
          }
          preBreakActive.current = active;
          const label = String(answer.break_type ?? "");
          setStatus(store, "break");
          store.set(currentBreakItemAtom, {
            label,
            duration: Number(answer.intended_duration_seconds) || 0,
            icon: BREAK_ICONS[label] ?? "⏸️",
          });
          store.set(breakStartTimeAtom, Number(answer.start_time));
        }
      } catch (failure) {
        console.error("Failed to initialize break status:", failure);
      }
    })();
  }, [store]);

  // Events while the card is shown.
  useEffect(() => {
    const offError = listen<unknown>("tracking-error", (payload) => {
      console.error("Tracking error:", payload);
      reportFailure("Backend operation", payload);
    });
    const offStopped = listen("tracking-stopped", async () => {
      setLastTrackedOn(Date.now());
      store.set(currentBreakItemAtom, null);
      store.set(breakStartTimeAtom, null);
      try {
        await invoke("stop_tracking_users_activity");
      } catch (failure) {
        console.error("❌ Failed to stop tracking after the countdown:", failure);
      }
      setStatus(store, "notTracking");
    });
    return () => {
      offError();
      offStopped();
    };
  }, [store, reportFailure, setLastTrackedOn]);

  // Saves the clock when the page goes away while it counts.
  useEffect(
    () => () => {
      const s = store.get(currentlyTrackingState).trackingStatus;
      if (s !== "started" && s !== "break") return;
      console.log("🔄 TrackerComponent unmounting, saving current time...");
      const { totalTrackedSeconds, breakSeconds } = store.get(currentlyTrackingState);
      if (totalTrackedSeconds > 0)
        invoke("save_current_session_time", { seconds: totalTrackedSeconds, breakSeconds }).catch((failure) =>
          console.error("Failed to save on unmount:", failure),
        );
    },
    [store],
  );

  // The "last tracked" tag moves on while nothing is tracked.
  useEffect(() => {
    if (status !== "notTracking") return;
    const timer = setInterval(() => setTagTick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [status]);

  // Midnight: save the old day's clock shortly before the date changes, then take the new
  // day's totals from the native side.
  useEffect(() => {
    if (status !== "started" && status !== "break") return;
    let day = localDate();
    let flushed = false;
    let flushTimer: ReturnType<typeof setTimeout> | undefined;
    const check = async () => {
      const now = new Date();
      if (localDate(now) !== day) {
        clearInterval(timer);
        console.log("🌙 Midnight rollover detected — resetting daily counter");
        // The clock still shows yesterday's seconds: they are not saved now that the date has
        // changed (the native side would take them as today's).
        await resync();
        console.log("✅ Midnight reset complete — new day started fresh");
        day = localDate();
        return;
      }
      const midnight = new Date(now);
      midnight.setHours(24, 0, 0, 0);
      const left = midnight.getTime() - now.getTime();
      if (!flushed && flushTimer === undefined && left <= 65_000) {
        flushTimer = setTimeout(() => {
          flushed = true;
          void saveTimeWithRetry(store, "midnight_flush");
        }, Math.max(0, left - 5000));
      }
    };
    const timer = setInterval(() => void check(), 60_000);
    return () => {
      clearInterval(timer);
      if (flushTimer !== undefined) clearTimeout(flushTimer);
    };
  }, [status, store, resync]);

  const endBreak = useCallback(async () => {
    setBreakEnding(true);
    try {
      await saveTimeWithRetry(store, "break_end");
      let answer: { break_type?: unknown; duration?: unknown } | null = null;
      try {
        answer = await invoke("end_break_tracking");
      } catch (failure) {
        if (!errorText(failure).includes("No break currently active")) throw failure;
      }
      if (preBreakActive.current) {
        await invoke("stop_tracking_users_activity").catch((failure) =>
          console.warn("⚠️ Failed to stop tracking after the break:", failure),
        );
        preBreakActive.current = false;
      }
      markStopped();
      setStatus(store, "notTracking");
      store.set(currentBreakItemAtom, null);
      store.set(breakStartTimeAtom, null);
      invoke("force_sync_now").catch((failure) =>
        console.warn("⚠️ Post-break sync failed (will retry on next cycle):", failure),
      );
      if (answer) {
        await sendAppNotification({
          title: "⏰ Break Ended",
          body: `Your ${String(answer.break_type ?? "")} break lasted ${formatClock(Number(answer.duration) || 0)}.`,
        });
      }
    } catch (failure) {
      reportFailure("End break", failure);
    } finally {
      setBreakEnding(false);
    }
  }, [store, markStopped, reportFailure]);

  // The running break's remaining time.
  useEffect(() => {
    if (status !== "break" || !breakItem || breakStart === null) {
      setRemaining(0);
      return;
    }
    let ended = false;
    const tick = () => {
      const left = Math.max(0, breakItem.duration - (nowSeconds() - breakStart));
      setRemaining(left);
      if (left === 0 && !ended && store.get(currentlyTrackingState).trackingStatus === "break") {
        ended = true;
        clearInterval(timer);
        console.log("⏰ Break time expired, ending break...");
        void endBreak();
      }
    };
    const timer = setInterval(tick, 1000);
    tick();
    return () => clearInterval(timer);
  }, [status, breakItem, breakStart, store, endBreak]);

  const mainButton = async () => {
    const s = store.get(currentlyTrackingState).trackingStatus;
    if (s === "notTracking" && !activeTask) {
      setNoTaskOpen(true);
      return;
    }
    if (s === "started") {
      setPausing(true);
      try {
        await saveTimeWithRetry(store, "pause");
        await invoke("pause_tracking_users_activity");
        setStatus(store, "paused");
      } catch (failure) {
        reportFailure("Pause tracking", failure);
      } finally {
        setPausing(false);
      }
      return;
    }
    if (s === "paused") {
      setStarting(true);
      try {
        await invoke("resume_tracking_users_activity");
        setStatus(store, "started");
      } catch (failure) {
        reportFailure("Resume tracking", failure);
      } finally {
        setStarting(false);
      }
      return;
    }
    if (s !== "notTracking" || !activeTask) return;
    setStarting(true);
    try {
      const { taskName, projectName, taskId, projectId } = activeTask;
      await Promise.all([
        invoke("save_project", { id: projectId, name: projectName }),
        invoke("save_task", { id: taskId, name: taskName }),
      ]);
      await invoke("start_tracking_users_activity");
      setTracking((x) => ({ ...x, taskName, projectName, trackingStatus: "started" }));
      recordSession(taskName, projectName, taskId, projectId);
      if (userId && readSwitch("notifyWhenTrackingStarts", userId)) {
        await sendAppNotification({
          title: "📊 Tracking Started",
          body: `Tracking started for "${taskName}" in "${projectName}".`,
        });
      }
    } catch (failure) {
      reportFailure("Start tracking", failure);
    } finally {
      setStarting(false);
    }
  };

  const stop = async () => {
    if (stopRunning.current) return;
    stopRunning.current = true;
    setStopping(true);
    try {
      await saveTimeWithRetry(store, "stop");
      if (store.get(currentlyTrackingState).trackingStatus === "break") {
        await invoke("end_break_tracking").catch((failure) => console.warn("⚠️ Failed to end the break:", failure));
        store.set(currentBreakItemAtom, null);
        store.set(breakStartTimeAtom, null);
      }
      await invoke("stop_tracking_users_activity");
      markStopped();
      setStatus(store, "notTracking");
      const task = store.get(activeTaskState);
      if (task?.taskName && task.projectName) recordSession(task.taskName, task.projectName, task.taskId, task.projectId);
    } catch (failure) {
      console.error("❌ Stop tracking failed:", failure);
      setStatus(store, "notTracking");
    } finally {
      stopRunning.current = false;
      setStopping(false);
      setStopSettling(true);
      setTimeout(() => setStopSettling(false), 1000);
    }
  };

  const takeBreak = async (item: BreakItem) => {
    setBreakStarting(true);
    setError("");
    try {
      const s = store.get(currentlyTrackingState).trackingStatus;
      if (s === "break") {
        setError("A break is already in progress. Please end the current break first.");
        return;
      }
      preBreakActive.current = s === "started" || s === "paused";
      if (preBreakActive.current) {
        setLoadingMessage("Stopping tracking…");
        await saveTimeWithRetry(store, "break");
      }
      try {
        setLoadingMessage("Starting break…");
        const task = store.get(activeTaskState);
        const answer = await invoke<{ start_time?: unknown }>("start_break_tracking", {
          breakType: item.label,
          reason: null,
          intendedDurationSeconds: item.duration,
          projectId: task?.projectId ?? null,
          projectName: task?.projectName ?? null,
          taskId: task?.taskId ?? null,
          taskName: task?.taskName ?? null,
        });
        setLoadingMessage("");
        const shown = store.get(currentlyTrackingState);
        let total = shown.totalTrackedSeconds;
        let breakSecs = shown.breakSeconds;
        try {
          const live = await getLiveTotals();
          if (live.total) total = live.total;
          if (live.breaks) breakSecs = live.breaks;
        } catch (failure) {
          console.warn("⚠️ Could not read live totals after the break started:", failure);
        }
        store.set(breakStartTimeAtom, Number(answer?.start_time) || nowSeconds());
        store.set(currentBreakItemAtom, item);
        writeTotals(store, total, breakSecs, "break");
        setMenuOpen(false);
        await sendAppNotification({
          title: `${item.icon} ${item.label} Break Started`,
          body: `Your ${item.label.toLowerCase()} break has started.`,
        });
      } catch (failure) {
        setError(breakStartMessage(failure));
      }
    } finally {
      setLoadingMessage("");
      setBreakStarting(false);
    }
  };

  const deselect = () => {
    if (store.get(currentlyTrackingState).trackingStatus !== "notTracking") {
      setError("Please stop tracking before deselecting the task.");
      return;
    }
    setActiveTask(null);
    void sendAppNotification({ title: "🔄 Task Deselected", body: "No task is currently selected." });
  };

  const errorPopup = <ErrorPopup message={error} onClose={() => setError("")} />;
  if (breaksLoading || !(settings.shift_length > 0)) {
    return (
      <>
        <div data-testid="tracker-placeholder" className="h-56 animate-pulse rounded-2xl bg-muted" />
        {errorPopup}
      </>
    );
  }

  const busy = starting || pausing || stopping || stopSettling || breakEnding;
  const look = STATUS_LOOK[status];
  const tag =
    status === "break"
      ? `ON ${(breakItem?.label ?? "").toUpperCase()} BREAK`
      : status === "notTracking"
        ? lastTrackedOn
          ? formatLastTracked(lastTrackedOn)
          : "No recent tracking"
        : look.tag;
  const taskName = activeTask?.taskName ?? "";
  const projectName = activeTask?.projectName ?? "";

  return (
    <section data-testid="tracker-card" data-status={status} className={cn("rounded-2xl p-6 shadow", look.card)}>
      <div className="flex items-start justify-between gap-6">
        <div className="min-w-0">
          <h2 className="truncate text-xl font-semibold" title={taskName || undefined}>
            {taskName ? cut(taskName, 30) : "No Task"}
          </h2>
          <p className="truncate text-sm opacity-80">{projectName ? cut(projectName, 45) : "No Project"}</p>
          {activeTask && status === "notTracking" && (
            <button type="button" className="mt-1 text-xs underline" onClick={deselect}>
              Deselect task
            </button>
          )}
          <span data-testid="status-tag" className="mt-3 inline-block rounded-full bg-black/20 px-3 py-1 text-xs font-semibold">
            {tag}
          </span>
        </div>
        <div className="text-right">
          <TrackerClock />
          <p className="mt-1 text-sm opacity-80">{formatTarget(target)}</p>
        </div>
      </div>

      <div className="mt-6 flex flex-wrap items-center gap-3">
        {status !== "break" && (
          <Button variant="outline" className="text-black" disabled={busy} onClick={() => void mainButton()}>
            {status === "started"
              ? pausing
                ? "Pausing..."
                : "Pause Tracking"
              : starting
                ? "Starting..."
                : "Start Tracking"}
          </Button>
        )}
        {status !== "notTracking" && (
          <Button variant="outline" className="text-black" disabled={busy} onClick={() => void stop()}>
            {stopping || stopSettling ? (
              <>
                <Loader2 className="h-4 w-4 animate-spin" />
                <span className="hidden sm:inline">Stopping &amp; Syncing...</span>
                <span className="sm:hidden">Stopping...</span>
              </>
            ) : (
              "Stop Tracking"
            )}
          </Button>
        )}
      </div>

      <div className="mt-4 flex flex-wrap items-center gap-2">
        <Button variant="outline" size="sm" className="text-black" onClick={() => setMenuOpen((open) => !open)}>
          {status === "break" && breakItem ? (
            `${breakItem.icon} ${breakItem.label} (${formatClock(remaining)})`
          ) : (
            <>
              <Coffee className="h-4 w-4" /> Break
            </>
          )}
        </Button>
        {menuOpen && (
          <div role="menu" className="flex flex-wrap items-center gap-2">
            {breakStarting ? (
              <span className="flex items-center gap-2 text-sm">
                <Loader2 className="h-4 w-4 animate-spin" /> {loadingMessage}
              </span>
            ) : breaks.length === 0 ? (
              <span className="text-sm">No breaks configured</span>
            ) : (
              breaks.map((item) => {
                const running = status === "break" && breakItem?.label === item.label;
                return (
                  <button
                    key={item.label}
                    type="button"
                    role="menuitem"
                    title={`${formatBreakLength(item.duration)} break · ${running ? "● Active" : "Click to start"}`}
                    className={cn(
                      "rounded-full border px-3 py-1 text-sm",
                      running ? "bg-white text-black" : "bg-black/10",
                      breakStarting && "pointer-events-none opacity-50",
                    )}
                    onClick={() => void takeBreak(item)}
                  >
                    {item.icon} {item.label}
                  </button>
                );
              })
            )}
            <button type="button" aria-label="Close breaks" onClick={() => setMenuOpen(false)}>
              <X className="h-4 w-4" />
            </button>
          </div>
        )}
      </div>

      <MessageDialog
        title="No Task Selected"
        text={noTaskOpen ? 'Please select a task from "Tasks Tab" to start tracking.' : ""}
        onClose={() => setNoTaskOpen(false)}
      />
      {errorPopup}
    </section>
  );
}

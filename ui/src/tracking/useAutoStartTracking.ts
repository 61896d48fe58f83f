// Starts tracking the most recent task once per boot of the computer, from 08:00 on, when
// the user has switched it on.
import { useAtomValue, useStore } from "jotai";
import { useEffect, useRef, useState } from "react";

import { invoke } from "@/bridge";
import { userState } from "@/auth/session";
import { sendAppNotification } from "@/app/notifications";
import { readSwitch, recentSessionsKey, type RecentSession } from "./recentSessions";
import { activeTaskState, currentlyTrackingState, trackingInitializedAtom, trackingStatusAtom } from "./state";

export const AUTO_START_HOUR = 8;

export type RecordSession = (taskName: string, projectName: string, taskId: unknown, projectId: unknown) => void;

export function useAutoStartTracking(recordSession: RecordSession): void {
  const store = useStore();
  const isInitialized = useAtomValue(trackingInitializedAtom);
  const trackingStatus = useAtomValue(trackingStatusAtom);
  const user = useAtomValue(userState);
  const userId = user.userId === undefined || user.userId === null ? "" : String(user.userId);
  const [bootTime, setBootTime] = useState<string | null>(null);
  const record = useRef(recordSession);
  record.current = recordSession;

  useEffect(() => {
    invoke<number>("get_system_boot_time")
      .then((boot) => setBootTime(String(boot)))
      .catch(() => setBootTime("0"));
  }, []);

  useEffect(() => {
    if (!isInitialized || trackingStatus !== "notTracking" || !userId || bootTime === null) return;
    if (!readSwitch("autoStartTracking", userId) || !readSwitch("launchAtSignin", userId)) return;
    const bootKey = `autoStartedAtBoot_${userId}`;
    if (localStorage.getItem(bootKey) === bootTime) {
      console.log("⏭️ useAutoStartTracking: Already auto-started this boot — skipping");
      return;
    }
    const hour = new Date().getHours();
    if (hour < AUTO_START_HOUR) {
      console.log(`⏰ useAutoStartTracking: Skipping — hour is ${hour}, gate is ${AUTO_START_HOUR}`);
      return;
    }
    const text = localStorage.getItem(recentSessionsKey(userId));
    if (!text) return;
    let sessions: RecentSession[];
    try {
      sessions = JSON.parse(text);
    } catch {
      console.warn("⚠️ useAutoStartTracking: Could not parse recentSessions");
      return;
    }
    if (!Array.isArray(sessions) || sessions.length === 0) return;
    const { taskName, projectName, taskId, projectId } = sessions[0]!;

    void (async () => {
      try {
        console.log(`🚀 useAutoStartTracking: Auto-starting "${taskName}" in "${projectName}"…`);
        store.set(activeTaskState, { taskName, projectName, taskId, projectId });
        if (projectId !== null && projectId !== undefined && projectName) {
          await invoke("save_project", { id: projectId, name: projectName });
          if (taskId !== null && taskId !== undefined && taskName) await invoke("save_task", { id: taskId, name: taskName });
        }
        await invoke("start_tracking_users_activity");
        store.set(currentlyTrackingState, (s) => ({ ...s, taskName, projectName, trackingStatus: "started" }));
        record.current(taskName, projectName, taskId, projectId);
        localStorage.setItem(bootKey, bootTime);
        await invoke("start_background_auto_sync").catch((error) =>
          console.warn("⚠️ useAutoStartTracking: Could not confirm sync service:", error),
        );
        if (readSwitch("notifyWhenTrackingStarts", userId)) {
          await sendAppNotification({
            title: "Auto-Tracking Started",
            body: `Automatically resumed "${taskName}" in "${projectName}".`,
          });
        }
      } catch (error) {
        console.error("❌ useAutoStartTracking: Failed to auto-start:", error);
      }
    })();
  }, [isInitialized, trackingStatus, userId, bootTime, store]);
}

// Asks the native side for the idle countdown when tracking runs and the system has been
// idle past the organisation's call timeout.
import { useAtomValue } from "jotai";
import { useEffect, type ReactNode } from "react";

import { invoke } from "@/bridge";
import { userSettings } from "@/auth/settings";
import { getBreakStatus, getTrackingStatus } from "./native";

export const IDLE_POLL_MS = 15_000;
export const COUNTDOWN_COOLDOWN_MS = 5 * 60 * 1000;
export const COUNTDOWN_SECONDS = 60;

export function IdleTimeoutProvider({ children }: { children: ReactNode }) {
  const { callTimeout, timeout } = useAtomValue(userSettings);
  const minutes = Number(timeout);

  useEffect(() => {
    if (!callTimeout || !(minutes > 1)) return;
    const threshold = (minutes - 1) * 60;
    let mark = 0;
    const poll = async () => {
      try {
        const [status, idleAnswer] = await Promise.all([
          getTrackingStatus(),
          invoke<number>("get_system_idle_seconds"),
        ]);
        const idle = Number(idleAnswer) || 0;
        const tracking = status.active && !status.paused;
        const cooldown = mark > 0;
        console.log(
          `🕐 Idle check — OS idle: ${idle}s, threshold: ${threshold}s, tracking: ${tracking}, cooldownActive: ${cooldown}`,
        );
        if (!tracking) {
          mark = 0;
          return;
        }
        if ((await getBreakStatus()).on_break) return;
        if (idle < threshold) {
          if (cooldown) {
            mark = 0;
            console.log("✅ User active — countdown cooldown reset");
          }
          return;
        }
        if (cooldown && Date.now() - mark < COUNTDOWN_COOLDOWN_MS) {
          console.log("⏭️ Countdown cooldown active — skipping");
          return;
        }
        console.log("⏰ Idle threshold reached — triggering countdown");
        await invoke("start_countdown", { secs: COUNTDOWN_SECONDS });
        mark = Date.now();
      } catch (error) {
        console.warn("⚠️ IdleTimeoutProvider poll error:", error);
      }
    };
    const timer = setInterval(poll, IDLE_POLL_MS);
    return () => clearInterval(timer);
  }, [callTimeout, minutes]);

  return <>{children}</>;
}

// The idle countdown in the transparent "countdown" window: counts down from the native
// request and stops tracking at zero, unless dismissed.
import { useEffect, useRef, useState } from "react";

import { emitToAllWindows, invoke, listen } from "@/bridge";
import { currentWindowLabel } from "@/app/windowLabel";
import { Button } from "@/components/ui/button";
import { getBreakStatus, getTrackingStatus } from "./native";

const two = (n: number) => String(n).padStart(2, "0");

// The reason a countdown must not run, or the idle minutes to show when it may. The
// settings are read from the storage the windows share, as the main window last wrote them.
async function countdownCheck(): Promise<{ reason: string } | { minutes: number }> {
  const text = localStorage.getItem("userSettings");
  if (!text) return { reason: "No settings" };
  const settings = JSON.parse(text);
  const timeout = Number(settings?.timeout);
  if (settings?.callTimeout !== true || !(timeout > 1)) return { reason: "Timeout disabled" };
  const status = await getTrackingStatus();
  if (!status.active || status.paused) return { reason: "Tracking not active" };
  if ((await getBreakStatus()).on_break) return { reason: "On break" };
  return { minutes: timeout - 1 };
}

function Countdown() {
  const [shown, setShown] = useState<number | null>(null);
  const [minutes, setMinutes] = useState(1);
  const active = useRef(false);
  const timer = useRef<ReturnType<typeof setInterval> | undefined>(undefined);

  const stopTimer = () => {
    if (timer.current !== undefined) clearInterval(timer.current);
    timer.current = undefined;
  };
  const reset = () => {
    stopTimer();
    active.current = false;
    setShown(null);
  };

  useEffect(() => {
    const previous = { html: document.documentElement.style.background, body: document.body.style.background };
    document.documentElement.style.background = "transparent";
    document.body.style.background = "transparent";

    const off = listen<unknown>("start-countdown", async (payload) => {
      const n = typeof payload === "number" ? payload : NaN;
      if (!(n > 0)) return;
      if (active.current) {
        console.warn("⏰ Countdown already active — ignoring duplicate start");
        return;
      }
      active.current = true;
      let check: Awaited<ReturnType<typeof countdownCheck>>;
      try {
        check = await countdownCheck();
      } catch (error) {
        check = { reason: String(error) };
      }
      if ("reason" in check) {
        console.log(`⏭️ Countdown aborted: ${check.reason}`);
        active.current = false;
        return;
      }
      setMinutes(check.minutes);
      stopTimer();
      let remaining = n;
      setShown(remaining);
      timer.current = setInterval(() => {
        remaining -= 1;
        if (remaining > 0) {
          setShown(remaining);
          return;
        }
        reset();
        invoke("stop_tracking_users_activity").catch((error) =>
          console.error("❌ Countdown: failed to stop tracking:", error),
        );
        try {
          emitToAllWindows("tracking-stopped");
        } catch (error) {
          console.error("❌ Countdown: failed to emit tracking-stopped:", error);
        }
        invoke("hide_countdown").catch(() => {});
      }, 1000);
    });

    return () => {
      off();
      reset();
      document.documentElement.style.background = previous.html;
      document.body.style.background = previous.body;
    };
  }, []);

  if (shown === null) return null;
  return (
    <div className="fixed inset-0 flex items-center justify-center bg-transparent">
      <div className="rounded-2xl bg-black/60 p-6 text-center text-white shadow-xl backdrop-blur-md">
        <p className="mb-3 text-sm">
          You've been idle for the past {minutes} minute{minutes > 1 ? "s" : ""}; tracking will auto-stop now
        </p>
        <p className="mb-4 font-mono text-4xl" data-testid="countdown-value">
          {two(Math.floor(shown / 60))}:{two(shown % 60)}
        </p>
        <Button
          variant="outline"
          aria-label="Dismiss countdown"
          onClick={() => {
            reset();
            invoke("hide_countdown").catch(() => {});
          }}
        >
          DISMISS
        </Button>
      </div>
    </div>
  );
}

export function CountdownPage() {
  if (currentWindowLabel() !== "countdown") return null;
  return <Countdown />;
}

// One update check shortly after start, and a restart offer once an update is installed.
import { useEffect, type ReactNode } from "react";
import { toast } from "sonner";

import { invoke, listen } from "@/bridge";

export const UPDATE_CHECK_DELAY_MS = 3000;

interface UpdateInfo {
  available: boolean;
  current_version?: string;
  latest_version?: string;
  release_notes?: string;
}

export function UpdateChecker({ children }: { children: ReactNode }) {
  useEffect(() => {
    const timer = setTimeout(async () => {
      console.log("🔍 Checking for updates on startup...");
      try {
        const info = await invoke<UpdateInfo>("check_for_updates");
        if (info?.available) {
          console.log("✅ Update available:", info.latest_version);
          toast.info(
            `New version ${info.latest_version} available! Go to Settings > Update to install.`,
            { duration: 8000, action: { label: "Dismiss", onClick: () => {} } },
          );
        } else {
          console.log("✅ App is up to date");
        }
      } catch (error) {
        console.log("ℹ️ Update check skipped:", error);
      }
    }, UPDATE_CHECK_DELAY_MS);

    const unlisten = listen("update-installed", () => {
      toast.success("Update installed successfully! Restart the app to apply changes.", {
        duration: 10000,
        action: {
          label: "Restart Now",
          onClick: () => {
            invoke("restart_app").catch(() => toast.error("Please restart the app manually"));
          },
        },
      });
    });
    return () => {
      clearTimeout(timer);
      unlisten();
    };
  }, []);

  return <>{children}</>;
}

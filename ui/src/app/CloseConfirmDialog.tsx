// Answers the shell's request to close the main window: keep running in the tray or quit.
import { Monitor, Timer } from "lucide-react";
import { useEffect, useState } from "react";

import { invoke, listen } from "@/bridge";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";
import { currentWindowLabel } from "./windowLabel";

interface TrackingStatusAnswer {
  status?: string;
}

export function CloseConfirmDialog() {
  const [open, setOpen] = useState(false);
  const [tracking, setTracking] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    // The request concerns the main window only; other windows never show the dialog.
    if (currentWindowLabel() !== "main") return;
    return listen("window-close-requested", async () => {
      let running = false;
      try {
        running = (await invoke<TrackingStatusAnswer>("get_tracking_status"))?.status === "active";
      } catch {
        running = false;
      }
      setTracking(running);
      setOpen(true);
    });
  }, []);

  const minimise = async () => {
    setBusy(true);
    setOpen(false);
    try {
      await invoke("minimize_to_tray");
    } catch (error) {
      console.error("❌ Failed to minimize to tray:", error);
    } finally {
      setBusy(false);
    }
  };

  const quit = async () => {
    setBusy(true);
    try {
      await invoke("quit_app");
    } catch (error) {
      console.error("❌ Failed to quit:", error);
      setBusy(false);
    }
  };

  // Closes only through its buttons: no close button, Escape and outside clicks ignored.
  return (
    <Dialog open={open} onOpenChange={() => {}}>
      <DialogContent
        className="max-w-[360px]"
        data-testid="close-dialog"
        onEscapeKeyDown={(e) => e.preventDefault()}
        onPointerDownOutside={(e) => e.preventDefault()}
        onInteractOutside={(e) => e.preventDefault()}
      >
        <div className="flex flex-col items-center gap-2 text-center">
          {tracking ? <Timer className="h-8 w-8 text-primary" /> : <Monitor className="h-8 w-8 text-primary" />}
          <DialogTitle>{tracking ? "Active tracking session" : "Close Vantrell?"}</DialogTitle>
          <DialogDescription>
            {tracking
              ? "Your session is still running. Choose what happens next."
              : "Keep it running silently in the system tray, or shut it down completely."}
          </DialogDescription>
        </div>
        {tracking ? (
          <div className="flex flex-col gap-2">
            <Button disabled={busy} onClick={() => setOpen(false)}>
              Continue Tracking
            </Button>
            <Button variant="outline" disabled={busy} onClick={minimise}>
              Keep Tracking in Background
            </Button>
            <div className="flex items-center gap-2 text-xs text-muted-foreground">
              <span className="h-px flex-1 bg-border" />
              or
              <span className="h-px flex-1 bg-border" />
            </div>
            <Button variant="destructive" disabled={busy} onClick={quit}>
              Stop Tracking &amp; Exit
            </Button>
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <Button disabled={busy} onClick={minimise}>
              Keep Running in Background
            </Button>
            <Button variant="ghost" className="text-muted-foreground" disabled={busy} onClick={quit}>
              Exit Application
            </Button>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}

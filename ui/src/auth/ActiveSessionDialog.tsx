import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";
import type { ActiveSession } from "./signInErrors";

// The account is signed in on another device; the page offers no way to sign in anyway.
export function ActiveSessionDialog({ session, onClose }: { session: ActiveSession | null; onClose: () => void }) {
  return (
    <Dialog open={session !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-sm">
        <DialogTitle>Already signed in elsewhere</DialogTitle>
        {session && (
          <DialogDescription asChild>
            <div>
              <p>
                Your account is active on {session.deviceName}, last seen {session.lastSeen}.
                {session.isTracking && (
                  <span className="ml-2 rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-700">
                    tracking active
                  </span>
                )}
              </p>
              <p className="mt-2">Please sign out from that device before signing in here.</p>
            </div>
          </DialogDescription>
        )}
        <div className="flex justify-end">
          <Button onClick={onClose}>Got it</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

// A modal error that closes by itself after five seconds.
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";

export const ERROR_POPUP_MS = 5000;

export function ErrorPopup({ message, onClose }: { message: string; onClose: () => void }) {
  return (
    <Dialog open={message !== ""} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-sm">
        <DialogTitle>Error</DialogTitle>
        <DialogDescription>{message}</DialogDescription>
        <div className="h-1 w-full overflow-hidden rounded bg-muted">
          <div
            key={message}
            className="h-full bg-destructive"
            style={{ animation: `vl-shrink ${ERROR_POPUP_MS}ms linear forwards` }}
          />
        </div>
        <div className="flex justify-end">
          <Button variant="outline" onClick={onClose}>
            Close
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

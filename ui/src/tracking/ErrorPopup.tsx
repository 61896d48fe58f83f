// Modal messages of the tracking page: a title, a text, a "Close" button; the error popup
// adds a bar and closes by itself after five seconds.
import type { ReactNode } from "react";

import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";

export const ERROR_POPUP_MS = 5000;

export function MessageDialog({ title, text, onClose, children }: { title: string; text: string; onClose: () => void; children?: ReactNode }) {
  return (
    <Dialog open={text !== ""} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-sm">
        <DialogTitle>{title}</DialogTitle>
        <DialogDescription>{text}</DialogDescription>
        {children}
        <div className="flex justify-end">
          <Button variant="outline" onClick={onClose}>
            Close
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export function ErrorPopup({ message, onClose }: { message: string; onClose: () => void }) {
  return (
    <MessageDialog title="Error" text={message} onClose={onClose}>
      <div className="h-1 w-full overflow-hidden rounded bg-muted">
        <div key={message} className="h-full bg-destructive" style={{ animation: `vl-shrink ${ERROR_POPUP_MS}ms linear forwards` }} />
      </div>
    </MessageDialog>
  );
}

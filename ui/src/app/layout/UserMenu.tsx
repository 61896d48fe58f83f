import { useAtomValue } from "jotai";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";

import { userState } from "@/auth/session";
import { cn } from "@/lib/utils";
import { useNetwork } from "../network";
import { initials } from "./header";

export function UserMenu({ onSignOut }: { onSignOut: () => void }) {
  const user = useAtomValue(userState);
  const network = useNetwork();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const name = user.userName ? String(user.userName) : "";
  const letters = initials(name);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!panel.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  const online = network.isOnline && network.isApiReachable;
  const dot = network.isChecking ? "bg-amber-400 animate-pulse" : online ? "bg-green-500" : "bg-red-500";
  const status = network.isChecking ? "Checking..." : online ? "Connected" : "Offline";

  return (
    <div className="relative" ref={panel}>
      <button
        type="button"
        aria-label="User menu"
        className="relative flex h-10 w-10 items-center justify-center rounded-full bg-primary text-sm font-semibold text-white"
        onClick={() => setOpen((o) => !o)}
      >
        {letters}
        <span className={cn("absolute bottom-0 right-0 h-3 w-3 rounded-full border-2 border-white", dot)} />
      </button>
      {open && (
        <div className="absolute right-0 z-40 mt-2 w-64 rounded-lg border bg-background p-3 shadow-lg" role="menu">
          <div className="flex items-center gap-3 border-b pb-3">
            <span className="flex h-9 w-9 items-center justify-center rounded-full bg-primary text-sm font-semibold text-white">
              {letters}
            </span>
            <div className="min-w-0">
              <p className="truncate font-medium">{name}</p>
              <p className="truncate text-xs text-muted-foreground">{String(user.userEmail ?? "")}</p>
            </div>
          </div>
          <div className="flex items-center justify-between py-2 text-sm">
            <span>{status}</span>
            <button
              type="button"
              className="text-primary disabled:opacity-50"
              disabled={network.isChecking}
              onClick={() => void network.forceCheck()}
            >
              Refresh
            </button>
          </div>
          <button
            type="button"
            className="block w-full rounded px-2 py-1.5 text-left text-sm hover:bg-accent"
            onClick={() => {
              setOpen(false);
              navigate("/settings");
            }}
          >
            Settings &amp; Profile
          </button>
          <button
            type="button"
            className="block w-full rounded px-2 py-1.5 text-left text-sm text-destructive hover:bg-accent"
            onClick={onSignOut}
          >
            Sign out
          </button>
        </div>
      )}
    </div>
  );
}

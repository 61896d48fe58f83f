// The two route guards: public pages (signed-out only) and signed-in pages. The privacy
// permissions the public guard would check exist only on macOS; on this platform nothing is
// ever missing, so the check is done at once.
import { useAtomValue } from "jotai";
import type { ReactNode } from "react";
import { Navigate } from "react-router";

import { authAtom } from "@/auth/session";
import { useTrackingReminder } from "@/tracking/useTrackingReminder";
import { AppLayout } from "./layout/AppLayout";

function Loading() {
  return <div className="flex min-h-screen items-center justify-center text-muted-foreground">Loading...</div>;
}

export function PublicRoute({ children }: { children: ReactNode }) {
  const auth = useAtomValue(authAtom);
  if (auth.loading) return <Loading />;
  if (auth.isAuthenticated) return <Navigate to="/" replace />;
  return <>{children}</>;
}

function TrackingReminder() {
  useTrackingReminder();
  return null;
}

export function ProtectedRoute() {
  const auth = useAtomValue(authAtom);
  if (auth.loading) return <Loading />;
  if (!auth.isAuthenticated) return <Navigate to="/signin" replace />;
  return (
    <>
      <TrackingReminder />
      <AppLayout />
    </>
  );
}

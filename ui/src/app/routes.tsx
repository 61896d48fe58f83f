// The pages behind the routes. A part of the page that brings its own page replaces its
// placeholder here with one line.
import type { ReactNode } from "react";

import { ForgotPasswordPage } from "@/auth/ForgotPasswordPage";
import { SignIn } from "@/auth/SignIn";
import { CountdownPage } from "@/tracking/CountdownPage";
import { TrackingPage } from "@/tracking/TrackingPage";

function Placeholder({ name }: { name: string }) {
  return <div className="p-6" data-page={name} />;
}

// Public pages, shown signed out only.
export const publicPages: { path: string; element: ReactNode }[] = [
  { path: "/signin", element: <SignIn /> },
  { path: "/forgot-password", element: <ForgotPasswordPage /> },
  { path: "/countdown", element: <CountdownPage /> },
];

// Signed-in pages, inside the layout.
export const signedInPages: { path: string; element: ReactNode }[] = [
  { path: "/", element: <TrackingPage /> },
  { path: "/analytics", element: <Placeholder name="analytics" /> },
  { path: "/snapshots", element: <Placeholder name="snapshots" /> },
  { path: "/requests", element: <Placeholder name="requests" /> },
  { path: "/settings", element: <Placeholder name="settings" /> },
  { path: "/help", element: <Placeholder name="help" /> },
  { path: "/edit-time", element: <Placeholder name="edit-time" /> },
];

// The pages behind the routes. A part of the page that brings its own page replaces its
// placeholder here with one line.
import { Suspense, lazy, type ReactNode } from "react";

import { ForgotPasswordPage } from "@/auth/ForgotPasswordPage";
import { SignIn } from "@/auth/SignIn";
import { CountdownPage } from "@/tracking/CountdownPage";
import { TrackingPage } from "@/tracking/TrackingPage";

function Placeholder({ name }: { name: string }) {
  return <div className="p-6" data-page={name} />;
}

// The content pages load as chunks of their own when first shown.
const SettingsPage = lazy(() => import("@/pages/settings/SettingsPage").then((m) => ({ default: m.SettingsPage })));
const MyRequestsPage = lazy(() => import("@/pages/requests/MyRequestsPage").then((m) => ({ default: m.MyRequestsPage })));
const MyScreenshotsPage = lazy(() =>
  import("@/pages/snapshots/MyScreenshotsPage").then((m) => ({ default: m.MyScreenshotsPage })),
);
const EditTimePage = lazy(() => import("@/pages/edit-time/EditTimePage").then((m) => ({ default: m.EditTimePage })));
const HelpPage = lazy(() => import("@/pages/help/HelpPage").then((m) => ({ default: m.HelpPage })));

function Loaded({ children }: { children: ReactNode }) {
  return <Suspense fallback={<div className="p-6 text-sm text-muted-foreground">Loading...</div>}>{children}</Suspense>;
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
  {
    path: "/snapshots",
    element: (
      <Loaded>
        <MyScreenshotsPage />
      </Loaded>
    ),
  },
  {
    path: "/requests",
    element: (
      <Loaded>
        <MyRequestsPage />
      </Loaded>
    ),
  },
  {
    path: "/settings",
    element: (
      <Loaded>
        <SettingsPage />
      </Loaded>
    ),
  },
  {
    path: "/help",
    element: (
      <Loaded>
        <HelpPage />
      </Loaded>
    ),
  },
  {
    path: "/edit-time",
    element: (
      <Loaded>
        <EditTimePage />
      </Loaded>
    ),
  },
];

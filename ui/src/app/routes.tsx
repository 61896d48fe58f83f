// The pages behind the routes.
import { Suspense, lazy, type ReactNode } from "react";

import { ForgotPasswordPage } from "@/auth/ForgotPasswordPage";
import { SignIn } from "@/auth/SignIn";
import { CountdownPage } from "@/tracking/CountdownPage";
import { TrackingPage } from "@/tracking/TrackingPage";

// The content pages load as chunks of their own when first shown.
const SettingsPage = lazy(() => import("@/pages/settings/SettingsPage").then((m) => ({ default: m.SettingsPage })));
const MyRequestsPage = lazy(() => import("@/pages/requests/MyRequestsPage").then((m) => ({ default: m.MyRequestsPage })));
const MyScreenshotsPage = lazy(() =>
  import("@/pages/snapshots/MyScreenshotsPage").then((m) => ({ default: m.MyScreenshotsPage })),
);
const EditTimePage = lazy(() => import("@/pages/edit-time/EditTimePage").then((m) => ({ default: m.EditTimePage })));
const AnalyticsPage = lazy(() => import("@/pages/analytics/AnalyticsPage").then((m) => ({ default: m.AnalyticsPage })));
const HelpPage = lazy(() => import("@/pages/help/HelpPage").then((m) => ({ default: m.HelpPage })));

const loaded = (page: ReactNode) => (
  <Suspense fallback={<div className="p-6 text-sm text-muted-foreground">Loading...</div>}>{page}</Suspense>
);

// Public pages, shown signed out only.
export const publicPages: { path: string; element: ReactNode }[] = [
  { path: "/signin", element: <SignIn /> },
  { path: "/forgot-password", element: <ForgotPasswordPage /> },
  { path: "/countdown", element: <CountdownPage /> },
];

// Signed-in pages, inside the layout.
export const signedInPages: { path: string; element: ReactNode }[] = [
  { path: "/", element: <TrackingPage /> },
  { path: "/analytics", element: loaded(<AnalyticsPage />) },
  { path: "/snapshots", element: loaded(<MyScreenshotsPage />) },
  { path: "/requests", element: loaded(<MyRequestsPage />) },
  { path: "/settings", element: loaded(<SettingsPage />) },
  { path: "/help", element: loaded(<HelpPage />) },
  { path: "/edit-time", element: loaded(<EditTimePage />) },
];

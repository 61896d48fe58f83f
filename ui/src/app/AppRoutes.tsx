import { useEffect } from "react";
import { Navigate, Route, Routes } from "react-router";

import { invoke } from "@/bridge";
import { CloseConfirmDialog } from "./CloseConfirmDialog";
import { ProtectedRoute, PublicRoute } from "./guards";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { PermissionsPage } from "./PermissionsPage";
import { publicPages, signedInPages } from "./routes";
import { ThemeProvider } from "./theme";

function isMac(): boolean {
  return navigator.userAgent.includes("Macintosh");
}

// Runs once start-up has finished: the native background work this window relies on.
function useStartupEffects() {
  useEffect(() => {
    if (isMac()) {
      invoke<boolean>("probe_screen_recording_permission")
        .then((granted) => {
          if (granted) console.log("✅ Screen recording TCC entry activated at startup");
        })
        .catch(() => {});
    }

    invoke("start_background_auto_sync")
      .then((answer) => console.log("✅ Auto-sync started:", answer))
      .catch((error) => console.error("❌ Failed to start auto-sync:", error));

    const onUnload = () => {
      invoke("prepare_app_shutdown")
        .then(() => console.log("✅ App shutdown preparation completed"))
        .catch((error) => console.error("❌ App shutdown preparation failed:", error));
    };
    window.addEventListener("unload", onUnload);

    return () => {
      window.removeEventListener("unload", onUnload);
      invoke("stop_background_auto_sync").catch((error) =>
        console.error("❌ Failed to stop auto-sync:", error),
      );
    };
  }, []);
}

export function AppRoutes() {
  useStartupEffects();
  return (
    <ThemeProvider defaultTheme="light" storageKey="ui-ui-theme">
      <CloseConfirmDialog />
      <PageErrorBoundary>
        <Routes>
          <Route path="/permissions" element={<PermissionsPage />} />
          {publicPages.map(({ path, element }) => (
            <Route key={path} path={path} element={<PublicRoute>{element}</PublicRoute>} />
          ))}
          <Route element={<ProtectedRoute />}>
            {signedInPages.map(({ path, element }) => (
              <Route key={path} path={path} element={element} />
            ))}
          </Route>
          <Route path="*" element={<Navigate to="/" replace />} />
        </Routes>
      </PageErrorBoundary>
    </ThemeProvider>
  );
}

import { Provider as StateRoot } from "jotai";
import { BrowserRouter } from "react-router";

import { SettingsSyncProvider } from "@/auth/settingsSync";
import { GlobalTimerProvider, IdleTimeoutProvider, SessionStatsSync } from "@/tracking/providers";
import { AppInitializer } from "./AppInitializer";
import { AppRoutes } from "./AppRoutes";
import { HeartbeatProvider } from "./HeartbeatProvider";
import { NetworkProvider } from "./network";
import { UpdateChecker } from "./UpdateChecker";

// The provider tree every window builds, outermost first.
export function App() {
  return (
    <StateRoot>
      <AppInitializer>
        <BrowserRouter>
          <NetworkProvider>
            <UpdateChecker>
              <GlobalTimerProvider>
                <HeartbeatProvider>
                  <SettingsSyncProvider>
                    <IdleTimeoutProvider>
                      <SessionStatsSync />
                      <AppRoutes />
                    </IdleTimeoutProvider>
                  </SettingsSyncProvider>
                </HeartbeatProvider>
              </GlobalTimerProvider>
            </UpdateChecker>
          </NetworkProvider>
        </BrowserRouter>
      </AppInitializer>
    </StateRoot>
  );
}

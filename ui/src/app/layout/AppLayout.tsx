// The frame of every signed-in page: sidebar, header, the page, the toast area.
import * as Tooltip from "@radix-ui/react-tooltip";
import { useAtomValue, useStore } from "jotai";
import { useEffect, useRef, useState } from "react";
import { Outlet, useLocation } from "react-router";
import { Toaster } from "sonner";

import { invoke } from "@/bridge";
import { userState } from "@/auth/session";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";
import { dailyTargetSecondsAtom, totalTrackedSecondsAtom } from "@/tracking/state";
import { handleLogout } from "../logout";
import { useNetwork } from "../network";
import { PageErrorBoundary } from "../PageErrorBoundary";
import { greeting, readSidebarExpanded } from "./header";
import { ProgressIndicator } from "./ProgressIndicator";
import { Sidebar } from "./Sidebar";
import { titleOf } from "./sidebarItems";
import { UserMenu } from "./UserMenu";

declare global {
  interface Window {
    handleLogout?: () => Promise<void>;
    handleDebugTokenStatus?: () => Promise<void>;
    handleTestApiConnection?: () => Promise<void>;
    handleDebugEnvironment?: () => Promise<void>;
  }
}

function debugFunction(command: string, failure: string) {
  return async () => {
    try {
      const answer = await invoke(command);
      alert(typeof answer === "string" ? answer : JSON.stringify(answer, null, 2));
    } catch (error) {
      alert(`${failure}: ${error}`);
    }
  };
}

// Tells the native side who is signed in whenever the user id changes.
function useNativeUserReseed() {
  const user = useAtomValue(userState);
  useEffect(() => {
    if (!user.userId) return;
    invoke("set_login_status", {
      value: true,
      user: {
        id: String(user.userId),
        userId: Number(user.userId),
        fullName: user.userName ?? "",
        email: user.userEmail ?? "",
        userTimezone: user.userTimezone ?? null,
        accessLevel: user.accessLevel || "user",
        organisation: user.organisation ?? "",
        organisationId: Number(user.organisationId ?? 0) || 0,
        organizationSettings: user.organisationSettings ?? null,
        accessToken: null,
      },
    })
      .then(() => console.log("✅ Native USER_STATE reseeded for user:", user.userId))
      .catch((error) => console.error("❌ Failed to reseed Native USER_STATE:", error));
    // Only a change of user re-seeds; the record's other fields come with it.
  }, [user.userId]);
}

function useWindowFunctions(signOut: () => Promise<void>) {
  useEffect(() => {
    window.handleLogout = signOut;
    window.handleDebugTokenStatus = debugFunction("debug_token_status", "Token debug failed");
    window.handleTestApiConnection = debugFunction("test_api_connection", "API test failed");
    window.handleDebugEnvironment = debugFunction("debug_environment_variables", "Environment debug failed");
    return () => {
      delete window.handleLogout;
      delete window.handleDebugTokenStatus;
      delete window.handleTestApiConnection;
      delete window.handleDebugEnvironment;
    };
  }, [signOut]);
}

// Opens once when the network turns offline; again only after it was online in between.
function ConnectionLostDialog() {
  const network = useNetwork();
  const [open, setOpen] = useState(false);
  const shown = useRef(false);
  useEffect(() => {
    if (network.isOnline) shown.current = false;
    else if (!network.isChecking && !shown.current) {
      shown.current = true;
      setOpen(true);
    }
  }, [network.isOnline, network.isChecking]);
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent className="max-w-sm">
        <DialogTitle>Connection Lost</DialogTitle>
        <DialogDescription>Unable to connect to the internet. Some features may not work properly.</DialogDescription>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={() => setOpen(false)}>
            Continue Offline
          </Button>
          <Button
            onClick={() => {
              void network.forceCheck();
              setOpen(false);
            }}
          >
            Retry Connection
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function HeaderTitle() {
  const { pathname } = useLocation();
  const user = useAtomValue(userState);
  if (pathname !== "/") return <h1 className="text-xl font-semibold">{titleOf(pathname)}</h1>;
  return (
    <p className="text-sm">
      {greeting(new Date().getHours())} <b>{user.userName ? String(user.userName) : "User"}</b>
      <br />
      Hope you have an awesome day ahead!
    </p>
  );
}

// The day's gauge on its own: the total changes every second while counting.
function TodayProgress() {
  const tracked = useAtomValue(totalTrackedSecondsAtom);
  const target = useAtomValue(dailyTargetSecondsAtom);
  return <ProgressIndicator tracked={tracked} target={target} />;
}

export function AppLayout() {
  const store = useStore();
  const network = useNetwork();
  const [expanded, setExpanded] = useState(readSidebarExpanded);
  const signOut = useRef(() => handleLogout(store)).current;

  useNativeUserReseed();
  useWindowFunctions(signOut);

  const toggle = () => {
    setExpanded((value) => {
      localStorage.setItem("sidebarState", JSON.stringify(!value));
      return !value;
    });
  };

  return (
    <div className="flex h-screen overflow-hidden bg-background text-foreground">
      <Sidebar expanded={expanded} onToggle={toggle} />
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex h-16 shrink-0 items-center justify-between border-b px-6">
          <HeaderTitle />
          <div className="flex items-center gap-4">
            {network.isOnline && !network.isApiReachable && (
              <Tooltip.Provider>
                <Tooltip.Root delayDuration={100}>
                  <Tooltip.Trigger asChild>
                    <span className="rounded-full bg-amber-100 px-3 py-1 text-xs font-medium text-amber-700">
                      Sync paused
                    </span>
                  </Tooltip.Trigger>
                  <Tooltip.Portal>
                    <Tooltip.Content side="bottom" className="z-50 max-w-xs rounded bg-gray-900 px-3 py-2 text-xs text-white">
                      <p className="font-semibold">Server unreachable</p>
                      <p>Your data is saved locally and will sync automatically once the connection is restored.</p>
                    </Tooltip.Content>
                  </Tooltip.Portal>
                </Tooltip.Root>
              </Tooltip.Provider>
            )}
            <TodayProgress />
            <UserMenu onSignOut={() => void signOut()} />
          </div>
        </header>
        <main className="min-h-0 flex-1 overflow-y-auto">
          <PageErrorBoundary>
            <Outlet />
          </PageErrorBoundary>
        </main>
      </div>
      <ConnectionLostDialog />
      <Toaster position="bottom-right" visibleToasts={3} duration={4000} theme="system" />
    </div>
  );
}

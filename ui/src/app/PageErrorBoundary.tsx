// Keeps a page that throws while rendering (bad data from the server, most often) from
// blanking the window: the failure is shown with a way to reload, and everything outside the
// boundary (layout, clock, heartbeats) stays mounted. Reloading by key is blocked in the
// window, so the button is the user's way out. A new path tries the page again.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useLocation } from "react-router";

import { Button } from "@/components/ui/button";
import { errorText } from "@/bridge/transport";
import { pageLocation } from "./location";

interface State {
  error: unknown;
  failed: boolean;
}

class Boundary extends Component<{ path: string; children: ReactNode }, State> {
  state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidUpdate(previous: { path: string }) {
    if (this.state.failed && previous.path !== this.props.path) this.setState({ error: null, failed: false });
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("❌ Page failed:", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" className="flex flex-col items-center justify-center gap-3 p-10 text-center">
        <p className="text-lg font-semibold">This page could not be shown</p>
        <p className="max-w-xl break-words text-sm text-muted-foreground">{errorText(this.state.error)}</p>
        <Button onClick={() => pageLocation.reloadAt(window.location.pathname)}>Reload</Button>
      </div>
    );
  }
}

export function PageErrorBoundary({ children }: { children: ReactNode }) {
  const { pathname } = useLocation();
  return <Boundary path={pathname}>{children}</Boundary>;
}

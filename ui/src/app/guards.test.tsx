import { act, cleanup, render, screen } from "@testing-library/react";
import { Provider, createStore } from "jotai";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { authAtom, type AuthState } from "@/auth/session";
import { fakeShell } from "@/testing/shell";
import { AppRoutes } from "./AppRoutes";

let location = "";
function Where() {
  location = useLocation().pathname;
  return null;
}

async function mount(auth: AuthState, path: string) {
  const shell = fakeShell();
  shell.fake
    .answer("start_background_auto_sync", null)
    .answer("stop_background_auto_sync", null)
    .answer("set_login_status", null)
    .answer("test_network_status", { is_online: true, api_reachable: true });
  setTransport(shell.fake);
  const atoms = createStore();
  atoms.set(authAtom, auth);
  await act(async () => {
    render(
      <Provider store={atoms}>
        <MemoryRouter initialEntries={[path]}>
          <AppRoutes />
          <Where />
        </MemoryRouter>
      </Provider>,
    );
  });
}

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  setTransport(undefined);
  vi.restoreAllMocks();
});

const IN = { isAuthenticated: true, loading: false };
const OUT = { isAuthenticated: false, loading: false };

describe("route guards", () => {
  it.each([
    { name: "a signed-in user on /signin", auth: IN, path: "/signin", landed: "/" },
    { name: "a signed-in user on /forgot-password", auth: IN, path: "/forgot-password", landed: "/" },
    { name: "a signed-out user on /settings", auth: OUT, path: "/settings", landed: "/signin" },
    { name: "a signed-out user on /", auth: OUT, path: "/", landed: "/signin" },
    { name: "a signed-in user on /help", auth: IN, path: "/help", landed: "/help" },
    { name: "a signed-out user on /countdown", auth: OUT, path: "/countdown", landed: "/countdown" },
    { name: "a signed-out user on /permissions", auth: OUT, path: "/permissions", landed: "/signin" },
  ])("$name ends on $landed", async ({ auth, path, landed }) => {
    await mount(auth, path);
    expect(location).toBe(landed);
  });

  it("shows Loading... while start-up has not decided", async () => {
    await mount({ isAuthenticated: false, loading: true }, "/settings");
    expect(location).toBe("/settings");
    expect(screen.getByText("Loading...")).toBeTruthy();
  });
});

import { act, cleanup, render } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { FakeTransport } from "@/bridge/fake";
import { AppRoutes } from "./AppRoutes";
import { installDocumentGuards } from "./document";

// The commands every mount of AppRoutes sends; tests override what they look at.
function startupFake() {
  return new FakeTransport()
    .answer("start_background_auto_sync", null)
    .answer("prepare_app_shutdown", null)
    .answer("stop_background_auto_sync", null);
}

let location = "";
function Where() {
  location = useLocation().pathname;
  return null;
}

async function mount(fake: FakeTransport, path = "/") {
  setTransport(fake);
  let view!: ReturnType<typeof render>;
  await act(async () => {
    view = render(
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
        <Where />
      </MemoryRouter>,
    );
  });
  return view;
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = "";
});

afterEach(() => {
  cleanup();
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("AppRoutes", () => {
  it("starts auto-sync on mount, prepares shutdown on unload and stops auto-sync on unmount", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const fake = startupFake().answer("start_background_auto_sync", "Background auto-sync started");
    const view = await mount(fake);

    expect(fake.calls.map((c) => c.command)).toEqual(["start_background_auto_sync"]);
    expect(log).toHaveBeenCalledWith("✅ Auto-sync started:", "Background auto-sync started");

    await act(async () => {
      window.dispatchEvent(new Event("unload"));
    });
    expect(log).toHaveBeenCalledWith("✅ App shutdown preparation completed");

    view.unmount();
    await act(async () => {});
    window.dispatchEvent(new Event("unload"));
    expect(fake.calls.map((c) => c.command)).toEqual([
      "start_background_auto_sync",
      "prepare_app_shutdown",
      "stop_background_auto_sync",
    ]);
  });

  it("logs failures of the start-up commands and carries on", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fake = startupFake()
      .fail("start_background_auto_sync", "Auto-sync already running")
      .fail("prepare_app_shutdown", "Database not initialized");
    await mount(fake);
    await act(async () => {
      window.dispatchEvent(new Event("unload"));
    });
    expect(error).toHaveBeenCalledWith("❌ Failed to start auto-sync:", "Auto-sync already running");
    expect(error).toHaveBeenCalledWith(
      "❌ App shutdown preparation failed:",
      "Database not initialized",
    );
  });

  it.each(["/index.html", "/no/such/page", "/"])("lands %s on /", async (path) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    await mount(startupFake(), path);
    expect(location).toBe("/");
  });

  it.each([
    [null, "light"],
    ["dark", "dark"],
    ["light", "light"],
    ["purple", "light"],
  ])("applies the stored theme %s as the class %s", async (stored, applied) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    if (stored) localStorage.setItem("ui-ui-theme", stored);
    document.documentElement.classList.add(applied === "light" ? "dark" : "light");
    await mount(startupFake());
    expect([...document.documentElement.classList]).toEqual([applied]);
  });
});

describe("document guards", () => {
  const target = document.implementation.createHTMLDocument("guards");
  installDocumentGuards(target);

  const key = (init: KeyboardEventInit) =>
    new KeyboardEvent("keydown", { ...init, cancelable: true });
  it.each([
    { name: "a right click", event: new MouseEvent("contextmenu", { cancelable: true }), suppressed: true },
    { name: "F5", event: key({ key: "F5" }), suppressed: true },
    { name: "Ctrl+R", event: key({ key: "r", ctrlKey: true }), suppressed: true },
    { name: "Ctrl+Shift+R", event: key({ key: "R", ctrlKey: true, shiftKey: true }), suppressed: true },
    { name: "Cmd+R", event: key({ key: "r", metaKey: true }), suppressed: true },
    { name: "a plain r", event: key({ key: "r" }), suppressed: false },
    { name: "Ctrl+C", event: key({ key: "c", ctrlKey: true }), suppressed: false },
  ])("$name is suppressed: $suppressed", ({ event, suppressed }) => {
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(suppressed);
  });
});

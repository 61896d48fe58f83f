import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { fakeShell } from "@/testing/shell";
import { HelpPage } from "../help/HelpPage";
import { FAQ } from "../help/faq";
import { approvalText, readReminder } from "./reminder";
import { SettingsPage } from "./SettingsPage";
import { Provider, createStore } from "jotai";
import { MemoryRouter } from "react-router";
import { DEFAULT_USER, userState } from "@/auth/session";

afterEach(() => {
  cleanup();
  localStorage.clear();
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("settings values", () => {
  it("reads stored reminder days without the weekly-off days, Wednesday added back", () => {
    localStorage.setItem("timeTrackReminderSettings", JSON.stringify({ enabled: true, days: ["1", "2", "4", "6"], from: "08:00", to: "17:00", idleMins: "x" }));
    expect(readReminder(["SATURDAY", "SUNDAY"])).toEqual({ enabled: true, days: ["1", "2", "4", "3"], from: "08:00", to: "17:00", idleMins: 5 });
    expect(readReminder(["WEDNESDAY"]).days).toEqual(["1", "2", "4", "6"]);
  });

  it.each([
    ["BETWEEN_15_30_MIN", "BETWEEN 15 TO 30 MIN"],
    ["BELOW_15_MIN", "BELOW 15 MIN"],
    ["", "Not set"],
    [null, "Not set"],
  ])("approval %s reads %s", (value, text) => expect(approvalText(value)).toBe(text));

  it("a failing enable_autostart leaves launch at sign-in off", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const shell = fakeShell();
    shell.fake
      .answer("test_network_status", { api_reachable: false })
      .answer("get_me_cache", JSON.stringify({ employeeName: "Ada" }))
      .answer("get_app_version", "1.0.8")
      .answer("is_autostart_enabled", false)
      .fail("enable_autostart", "no autostart folder");
    setTransport(shell.fake);
    localStorage.setItem("authData", JSON.stringify({ userId: 42 }));
    const atoms = createStore();
    atoms.set(userState, { ...DEFAULT_USER, userId: 42 });
    await act(async () => {
      render(
        <Provider store={atoms}>
          <MemoryRouter>
            <SettingsPage />
          </MemoryRouter>
        </Provider>,
      );
    });
    const launch = screen.getByRole("switch", { name: "Launch at sign-in" });
    await act(async () => void fireEvent.click(launch));
    expect(shell.fake.callsOf("enable_autostart")).toHaveLength(1);
    expect(launch.getAttribute("aria-checked")).toBe("false");
    expect(localStorage.getItem("launchAtSignin_42")).toBe("false");
    expect(console.error).toHaveBeenCalledWith("Failed to enable autostart:", "no autostart folder");
  });
});

describe("help", () => {
  it("holds 43 questions in six categories", () => {
    expect(FAQ.map((c) => c.entries.length)).toEqual([8, 6, 5, 8, 8, 8]);
  });

  it("keeps at most one answer open, and opens the first of a chosen category", () => {
    render(<HelpPage />);
    const question = (title: string) => screen.getByRole("button", { name: title });
    expect(question("How do I start tracking time?").getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(question("How do I pause or take a break?"));
    expect(question("How do I start tracking time?").getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(question("How do I pause or take a break?"));
    expect(screen.queryAllByRole("button", { expanded: true })).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Approvals" }));
    expect(question("What types of requests can I submit?").getAttribute("aria-expanded")).toBe("true");
  });
});

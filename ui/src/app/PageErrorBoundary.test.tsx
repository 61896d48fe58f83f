import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { pageLocation } from "./location";
import { PageErrorBoundary } from "./PageErrorBoundary";

function Broken(): never {
  throw new TypeError("Cannot read properties of null (reading 'toLowerCase')");
}

// Stands in for the layout and its clock: it must keep running while the page has failed.
function Frame({ ticks }: { ticks: () => void }) {
  const navigate = useNavigate();
  useEffect(() => {
    const timer = setInterval(ticks, 1000);
    return () => clearInterval(timer);
  }, [ticks]);
  return (
    <>
      <button onClick={() => navigate("/help")}>Help</button>
      <PageErrorBoundary>
        <Routes>
          <Route path="/" element={<Broken />} />
          <Route path="/help" element={<p>Help page</p>} />
        </Routes>
      </PageErrorBoundary>
    </>
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it("a page that throws shows the failure and Reload; the frame around it keeps running; another path recovers", async () => {
  const reload = vi.spyOn(pageLocation, "reloadAt").mockImplementation(() => {});
  const ticks = vi.fn();
  render(
    <MemoryRouter initialEntries={["/"]}>
      <Frame ticks={ticks} />
    </MemoryRouter>,
  );
  expect(screen.getByRole("alert").textContent).toContain("Cannot read properties of null (reading 'toLowerCase')");
  fireEvent.click(screen.getByRole("button", { name: "Reload" }));
  expect(reload).toHaveBeenCalledWith(window.location.pathname);

  const before = ticks.mock.calls.length;
  await act(async () => void (await vi.advanceTimersByTimeAsync(3000)));
  expect(ticks.mock.calls.length).toBe(before + 3);

  fireEvent.click(screen.getByRole("button", { name: "Help" }));
  expect(screen.getByText("Help page")).toBeTruthy();
  expect(screen.queryByRole("alert")).toBeNull();
});

import { describe, expect, it } from "vitest";

import { cut, formatBreakLength, formatClock, formatLastTracked, formatTarget, formatTaskTime } from "./format";

const NOW = Date.UTC(2026, 5, 15, 12);
const ago = (ms: number) => NOW - ms;
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe("tracking texts", () => {
  it.each([
    [0, "NO RECENT"],
    [ago(59_999), "JUST NOW"],
    [ago(MIN), "1M AGO"],
    [ago(59 * MIN), "59M AGO"],
    [ago(HOUR), "1H AGO"],
    [ago(DAY - 1), "23H AGO"],
    [ago(DAY), "1D AGO"],
    [ago(2 * DAY), "2D AGO"],
    [ago(7 * DAY), "1W AGO"],
    [ago(14 * DAY), "2W AGO"],
    [ago(28 * DAY), "1M AGO"],
    [ago(60 * DAY), "2M AGO"],
  ])("formatLastTracked(%i) is %s", (ms, text) => {
    expect(formatLastTracked(ms, NOW)).toBe(text);
  });

  it.each([
    [28800, "/ 8h"],
    [30600, "/ 8h 30m"],
    [1800, "/ 30m"],
    [0, "/ 0m"],
  ])("formatTarget(%i) is %s", (target, text) => expect(formatTarget(target)).toBe(text));

  it.each([
    [45 * 60, "45 min"],
    [90 * 60, "1 hr 30 min"],
    [120 * 60, "2 hr"],
  ])("formatBreakLength(%i) is %s", (seconds, text) => expect(formatBreakLength(seconds)).toBe(text));

  it.each([
    [0, "0m"],
    [45, "45m"],
    [120, "2h"],
    [125, "2h 5m"],
  ])("formatTaskTime(%i) is %s", (minutes, text) => expect(formatTaskTime(minutes)).toBe(text));

  it("clocks keep two digits and uncapped hours", () => {
    expect(formatClock(0)).toBe("00:00:00");
    expect(formatClock(3725)).toBe("01:02:05");
    expect(formatClock(100 * 3600)).toBe("100:00:00");
  });

  it("a 36-character name is cut to 30 in the task table and 35 in the lists", () => {
    const name = "x".repeat(36);
    expect(cut(name, 35, 30)).toBe(`${"x".repeat(30)}...`);
    expect(cut(name, 35)).toBe(`${"x".repeat(35)}...`);
    expect(cut("x".repeat(35), 35)).toBe("x".repeat(35));
  });
});

import { describe, expect, it } from "vitest";

import { averageText, colorOfTitle, extraText, neutralRows, occurrenceDate, siteClass, siteTime, summaryRows, trendPoints, SITE_LISTS } from "./report";

describe("trend points", () => {
  it("sum day points into four-hour bands of the user's zone", () => {
    const points = trendPoints(
      [
        { timeISO: "2025-01-05T18:00:00Z", totalSeconds: 100 }, // 23:30 in Kolkata
        { timeISO: "2025-01-04T18:40:00Z", totalSeconds: 50 }, // 00:10
        { totalSeconds: 999 },
      ],
      [{ timeISO: "2025-01-05T18:00:00Z", productive: 10, unproductive: 5 }],
      "day",
      "2025-01-05",
      "2025-01-05",
      "Asia/Kolkata",
    );
    expect(points.map((p) => [p.label, p.totalSeconds])).toEqual([
      ["12AM - 4AM", 50],
      ["4AM - 8AM", 0],
      ["8AM - 12PM", 0],
      ["12PM - 4PM", 0],
      ["4PM - 8PM", 0],
      ["8PM - 12AM", 100],
    ]);
    expect(points[5]).toMatchObject({ productive: 10, unproductive: 5 });
  });

  it("give one point per day of a month range, by position, zeros after the server's points", () => {
    const hours = Array.from({ length: 30 }, (_, i) => ({ totalSeconds: i + 1 }));
    const points = trendPoints(hours, [{ productive: "x" }], "month", "2024-12-05", "2025-01-05", "UTC");
    expect(points).toHaveLength(32);
    expect(points[0]).toEqual({ label: "Dec 5", totalSeconds: 1, productive: 0, unproductive: 0 });
    expect(points.slice(-2).map((p) => [p.label, p.totalSeconds])).toEqual([
      ["Jan 4", 0],
      ["Jan 5", 0],
    ]);
  });

  it("keep week points as they come", () => {
    expect(trendPoints([{ day: "Mon", totalSeconds: 5 }], [], "week", "", "", "UTC")).toEqual([
      { label: "Mon", totalSeconds: 5, productive: 0, unproductive: 0 },
    ]);
  });
});

describe("section values", () => {
  it.each([
    ["Unproductive Time", "UNPRODUCTIVE"],
    ["Suspicious Activity Time", "ACTIVITY_TIME"],
    ["Productive Time", "PRODUCTIVE"],
    ["Manual Time", "MANUAL_TIME"],
    ["Neutral / Unrated Time", "NEUTRAL"],
    ["Something", "PRODUCTIVE"],
  ])("%s is coloured %s", (title, color) => expect(colorOfTitle(title)).toBe(color));

  it.each([
    ["45", "45s"],
    [5400, "1h 30m"],
    ["n/a", "n/a"],
    [undefined, "0s"],
    ["90.5", "1m"],
  ])("site time %s reads %s", (time, text) => expect(siteTime(time)).toBe(text));

  it("colours a top-used entry by the last list that names it", () => {
    const summary = {
      [SITE_LISTS.productive]: [{ name: "GitHub" }],
      [SITE_LISTS.unproductive]: [{ name: " github " }],
      [SITE_LISTS.unrated]: [{ name: "Zoom" }],
    };
    expect(siteClass("GitHub", summary)).toBe("UNPRODUCTIVE");
    expect(siteClass("zoom", summary)).toBe("UNRATED");
    expect(siteClass("Mail", summary)).toBe("NEUTRAL");
  });

  it("turns summary members into rows", () => {
    expect(summaryRows([{ name: "Slack", time: 30 }], "Ada")).toEqual([{ name: "Slack", time: 30 }]);
    expect(summaryRows({ time: 40 }, "")).toEqual([{ name: "User", time: 40 }]);
    expect(summaryRows(undefined, "Ada")).toEqual([{ name: "Ada", time: 0 }]);
    expect(neutralRows({ totalTimeTracked: 10 }, { totalTimeTracked: 5 }, "Ada")).toEqual([{ name: "Ada", time: 15 }]);
  });

  it("writes averages, extra hours and occurrence dates", () => {
    expect(averageText(0)).toBe("0h");
    expect(averageText(0, "0")).toBe("0");
    expect(averageText(7.5)).toBe("7h 30m");
    expect(extraText(0.5)).toBe("30m");
    expect(extraText(2.25)).toBe("2h 15m");
    expect(extraText(3)).toBe("3h");
    expect(occurrenceDate("2025-01-04T20:00:00Z", "Asia/Kolkata")).toBe("05 Jan 25");
  });
});

import { describe, expect, it } from "vitest";

import { activityColors, shade } from "./colors";
import { formatDuration, formatDurationHuman, formatPercent, periodSubtitle, rangeLabel, requestPeriod } from "./format";
import { pagination } from "./pagination";
import {
  GMT_ZONES,
  IANA_ZONES,
  dateInZone,
  defaultGmtZone,
  resolveTimeZone,
  searchGmtZones,
  wallClockToUnix,
} from "./timezones";

describe("report texts", () => {
  it.each([
    [59, "59s"],
    [60, "1m"],
    [3600, "1h"],
    [3605, "1h 5s"],
    [3661, "1h 1m 1s"],
    [0, "0s"],
  ])("formatDuration(%i) is %s", (s, text) => expect(formatDuration(s)).toBe(text));

  it("formatDuration's full form writes every part", () => expect(formatDuration(60, false)).toBe("0h 1m 0s"));

  it.each([
    [1, 3, false, "33.33"],
    [5, 4, false, "100"],
    [0, 0, false, "0.00"],
    [0, 0, true, "0.00%"],
    [1, 4, true, "25.00%"],
  ])("formatPercent(%i, %i, %s) is %s", (v, t, sign, text) => expect(formatPercent(v, t, sign)).toBe(text));

  it.each([
    [5400, "1h 30m"],
    [7200, "2h"],
    [300, "5m"],
    [undefined, "0m"],
  ])("formatDurationHuman(%s) is %s", (s, text) => expect(formatDurationHuman(s)).toBe(text));

  it("labels and periods of 5 January 2025", () => {
    const now = new Date(2025, 0, 5, 10);
    expect(rangeLabel("day", now)).toBe("Today (5 Jan 25’)");
    expect(rangeLabel("week", now)).toBe("Week (30 Dec 24’ - 5 Jan 25’)");
    expect(rangeLabel("month", now)).toBe("Month (5 Dec 24’ - 5 Jan 25’)");
    expect(requestPeriod("month", null, now)).toEqual({ startDate: "2024-12-05", endDate: "2025-01-05" });
    expect(requestPeriod("week", null, now)).toEqual({ startDate: "2024-12-30", endDate: "2025-01-05" });
    expect(requestPeriod("custom", null, now)).toBeNull();
    expect(periodSubtitle("week", "2024-12-30", "2025-01-05")).toBe("Week (30 Dec 24' - 5 Jan 25')");
    expect(periodSubtitle("day", "2025-01-05", "2025-01-05")).toBe("Day (5 Jan 25')");
  });

  it("a week across the spring DST change still spans seven calendar days", () => {
    expect(requestPeriod("week", null, new Date(2025, 2, 12, 0, 30))).toEqual({ startDate: "2025-03-06", endDate: "2025-03-12" });
  });

  it("colours take the palette's keys and shade by bytes", () => {
    const colors = activityColors({ productive: "#09B66C" });
    expect(colors.PRODUCTIVE.hex).toBe("#09B66C");
    expect(colors.UNPRODUCTIVE.hex).toBe("#EF4444");
    expect(shade("#F0F0F0", 35)).toBe("#ffffff");
    expect(shade("#101010", -25)).toBe("#000000");
    expect(colors.NEUTRAL.progress).toBe(`linear-gradient(90deg, ${shade("#1E3A8A", -25)}, ${shade("#1E3A8A", 35)})`);
  });
});

describe("pagination", () => {
  it.each([
    [1, 3, [1, 2, 3], false, false],
    [6, 12, [5, 6, 7], true, true],
    [1, 12, [1, 2, 3, 4], false, true],
    [12, 12, [9, 10, 11, 12], true, false],
    [3, 6, [1, 2, 3, 4], false, true],
  ])("page %i of %i shows %j", (current, total, pages, left, right) => {
    expect(pagination(current, total)).toEqual({ pages, leftEllipsis: left, rightEllipsis: right });
  });
});

describe("time zones", () => {
  it("hold every entry with its id", () => {
    expect(IANA_ZONES).toHaveLength(204);
    expect(GMT_ZONES).toHaveLength(206);
    expect(IANA_ZONES.find((z) => z.id === "Asia-IN-AsiaKolkata-11")?.zone).toBe("Asia/Kolkata");
    expect(GMT_ZONES.find((z) => z.id === "Asia-IN-GMT530-11")).toMatchObject({ name: "India", offset: "GMT+5:30", flag: "🇮🇳" });
    expect(new Set(GMT_ZONES.map((z) => z.id)).size).toBe(206);
  });

  it.each([
    ["Asia-IN-AsiaKolkata-11", "Asia/Kolkata"],
    ["America-US-AmericaNewYork-17", "America/New_York"],
    ["Europe/Berlin", "Europe/Berlin"],
    ["Mars-XX-1", "Asia/Kolkata"],
    ["", "Asia/Kolkata"],
    [null, "Asia/Kolkata"],
  ])("%s resolves to %s", (value, zone) => expect(resolveTimeZone(value)).toBe(zone));

  it("searches names first, accents and case ignored", () => {
    expect(searchGmtZones("ind").map((z) => z.name)).toEqual(["India", "Indonesia"]);
    expect(searchGmtZones("gmt+5")).toEqual([]);
    expect(searchGmtZones("sao tome")).toHaveLength(1);
    expect(defaultGmtZone("Asia/Dubai").name).toBe("India");
    expect(defaultGmtZone("Europe/Paris").name).toBe("Antigua and Barbuda");
  });

  it.each([
    ["2025-03-09", "09:00", "America/New_York", "2025-03-09T13:00:00.000Z"],
    ["2025-03-08", "09:00", "America/New_York", "2025-03-08T14:00:00.000Z"],
    ["2025-11-02", "01:30", "America/New_York", "2025-11-02T05:30:00.000Z"],
    ["2025-01-05", "00:15", "Asia/Kolkata", "2025-01-04T18:45:00.000Z"],
    ["2025-03-30", "12:00", "Europe/London", "2025-03-30T11:00:00.000Z"],
  ])("%s %s in %s is %s", (date, time, zone, iso) => {
    expect(new Date(wallClockToUnix(date, time, zone) * 1000).toISOString()).toBe(iso);
  });

  it("dates an instant in a zone", () => {
    expect(dateInZone(Date.parse("2025-01-04T20:00:00Z"), "Asia/Kolkata")).toBe("2025-01-05");
  });
});

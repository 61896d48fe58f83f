import { describe, expect, it } from "vitest";

import { appAndScreen, appOptions, captureTime, filterGroups, groupByHour, previewAt, recordingGroups, videoClock, type MediaItem } from "./media";

const shot = (iso: string, appName: string, windowTitle = "", name = "Ada"): MediaItem => ({
  url: `https://media.example/${iso}.png`,
  metadata: { captureTimeISO: iso, appName, windowTitle },
  employee: { employeeName: name },
});

describe("media items", () => {
  it.each([
    ["Chrome 2", { name: "Chrome", screen: 2 }],
    ["2024", { name: "Unknown App", screen: 2024 }],
    ["Visual Studio Code", { name: "Visual Studio Code", screen: 1 }],
    ["", { name: "Unknown App", screen: 1 }],
    [null, { name: "Unknown App", screen: 1 }],
    [42, { name: "Unknown App", screen: 42 }],
  ])("%s names %o", (source, expected) => expect(appAndScreen(source)).toEqual(expected));

  it("reads the capture time from the ISO text as local time, else the seconds, else the upload", () => {
    expect(captureTime(shot("2024-04-29T15:59:59.000Z", "x"))).toEqual(new Date(2024, 3, 29, 15, 59, 59));
    expect(captureTime({ metadata: { captureTime: 1714406400 } })).toEqual(new Date(1714406400 * 1000));
    expect(captureTime({ metadata: { uploadedDateTime: "2024-04-29T10:00:00Z" } })).toEqual(new Date("2024-04-29T10:00:00Z"));
    expect(captureTime({ metadata: {} })).toBeNull();
  });

  it("groups by local hour and titles the group", () => {
    const groups = groupByHour(
      [shot("2024-04-29T15:59:59Z", "unknown", "Chrome 2"), shot("2024-04-29T16:00:00Z", "Slack"), { metadata: {} }],
      "screenshot",
    );
    expect(groups.map((g) => [g.title, g.count])).toEqual([
      ["3:00 PM - 3:59 PM, April 29, 2024", 1],
      ["4:00 PM - 4:59 PM, April 29, 2024", 1],
    ]);
    expect(groups[0]!.items[0]).toMatchObject({ title: "Chrome", screen: 2, dateTime: "04/29/2024, 3:59:59 PM", day: "2024-04-29" });
    // Fields the server left out or sent as other types still name the item.
    const [odd] = groupByHour([{ metadata: { captureTimeISO: "2024-04-29T15:00:00Z", appName: 7, windowTitle: null }, employee: { employeeName: null } }], "screenshot");
    expect(odd!.items[0]).toMatchObject({ title: "Unknown App", screen: 7, person: "Unknown" });
  });

  it("filters by application and day but keeps the group's count", () => {
    const items = Array.from({ length: 12 }, (_, i) => shot(`2024-04-29T10:${String(i).padStart(2, "0")}:00Z`, i % 4 === 0 ? "Chrome" : "Slack"));
    items.push(shot("2024-04-30T09:00:00Z", "Chrome"));
    const groups = groupByHour(items, "screenshot");
    expect(appOptions(groups)).toEqual(["Chrome", "Slack"]);
    const chrome = filterGroups(groups, "new", "Chrome", null);
    expect(chrome.map((g) => [g.count, g.items.length])).toEqual([
      [12, 3],
      [1, 1],
    ]);
    expect(filterGroups(groups, "old", "all", null).map((g) => g.count)).toEqual([1, 12]);
    expect(filterGroups(groups, "new", "Chrome", "2024-04-30").map((g) => g.items.length)).toEqual([1]);
    expect(filterGroups(groups, "new", "Zoom", null)).toEqual([]);
  });

  it("orders recordings newest first, named by window title with an unknown person", () => {
    const groups = recordingGroups([
      { metadata: { captureTimeISO: "2024-04-29T09:10:00Z", windowTitle: "Zoom" } },
      { metadata: { captureTimeISO: "2024-04-29T11:10:00Z", windowTitle: "Meet 3" } },
    ]);
    expect(groups.map((g) => g.items[0]!.title)).toEqual(["Meet", "Zoom"]);
    expect(groups[0]!.items[0]).toMatchObject({ person: "Unknown User", screen: 3 });
  });

  it("previews videos from 2 s or a tenth of their length", () => {
    expect(previewAt(10)).toBe(1);
    expect(previewAt(60)).toBe(2);
    expect(videoClock(125)).toBe("2:05");
  });
});

import { afterEach, describe, expect, it } from "vitest";

import { completion, completionBand, greeting, initials, readSidebarExpanded } from "./header";
import { titleOf } from "./sidebarItems";

afterEach(() => localStorage.clear());

describe("header", () => {
  it.each([
    [0, "Good Morning"],
    [11, "Good Morning"],
    [12, "Good Afternoon"],
    [17, "Good Afternoon"],
    [18, "Good Evening"],
    [23, "Good Evening"],
  ])("at %i o'clock greets %s", (hour, text) => expect(greeting(hour)).toBe(text));

  it.each([
    [39, 100, 39, "red"],
    [40, 100, 40, "yellow"],
    [75, 100, 75, "yellow"],
    [76, 100, 76, "green"],
    [1, 3, 33, "red"],
    [500, 100, 100, "green"],
    [500, 0, 0, "red"],
  ])("%i of %i seconds is %i %% (%s)", (tracked, target, percent, band) => {
    expect(completion(tracked, target)).toBe(percent);
    expect(completionBand(completion(tracked, target))).toBe(band);
  });

  it.each([
    ["Ada Lovelace", "AL"],
    ["ada  byron lovelace", "AB"],
    ["Grace", "G"],
    ["", ""],
  ])("initials of %j are %j", (name, letters) => expect(initials(name)).toBe(letters));

  it.each([
    [null, true],
    ["true", true],
    ["false", false],
    ["null", true],
    ["{broken", true],
  ])("sidebarState %j starts expanded: %s", (stored, expanded) => {
    if (stored !== null) localStorage.setItem("sidebarState", stored);
    expect(readSidebarExpanded()).toBe(expanded);
  });

  it.each([
    ["/", "Tracking"],
    ["/snapshots", "My Screenshots"],
    ["/edit-time", "Edit Time"],
    ["/elsewhere", "Tracking"],
  ])("title of %s is %s", (path, title) => expect(titleOf(path)).toBe(title));
});

import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { FakeTransport } from "@/bridge/fake";
import { currentlyTrackingState } from "@/tracking/state";
import { colorPaletteAtom } from "./session";
import { DEFAULT_SETTINGS, loadUserSettings, readStoredSettings, settingsFromMe, shiftSeconds, userSettings } from "./settings";

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("settings from /me", () => {
  it.each([
    ["08:30", 30600],
    [28800, 28800],
    [undefined, 0],
    ["8:xx", 28800],
    [":45", 2700],
    ["eight", 0],
  ])("shiftLength %j is %i s", (shift, seconds) => expect(shiftSeconds(shift)).toBe(seconds));

  const sizes = { availableChunkSizes: [{ value: "TEN_MIN", minutes: 10 }, { value: "FIVE_MIN", minutes: 5 }] };
  it.each([
    [{ videoRecordingChunkSize: "TEN_MIN", videoRecordingOptions: sizes }, "TEN_MIN", 10],
    [{ videoRecordingChunkSize: "HOUR", videoRecordingOptions: sizes }, "HOUR", 5],
    [{ videoRecordingChunkSize: "TEN_MIN" }, "TEN_MIN", 5],
    [{ videoRecordingChunkSize: "" }, "FIVE_MIN", 5],
  ])("chunk of %j is %s, %i min", (me, size, minutes) => {
    const { native } = settingsFromMe(me);
    expect([native.videoRecordingChunkSize, native.videoRecordingChunkMinutes]).toEqual([size, minutes]);
  });

  it.each([
    [{ callTimeoutOptions: { currentValue: 30 }, callTimeout: true }, 30, true],
    [{ callTimeout: 15 }, 15, true],
    [{ callTimeout: true }, 0, true],
    [{ callTimeout: false }, 0, false],
    [{}, 0, false],
  ])("call timeout of %j sends %j", (me, timeout, on) => {
    expect(settingsFromMe(me).native).toMatchObject({ timeout, callTimeout: on });
  });
});

describe("the settings loader", () => {
  const ME = {
    shiftLength: "08:30",
    enableScreenRecording: 1,
    videoRecordingOptions: { organizationEnabled: true },
    screenshotFrequency: { frequency: 10 },
    blurScreenshot: true,
    callTimeout: true,
    colorPalette: { idle: "#ccc" },
  };

  function fake(me: unknown) {
    const f = new FakeTransport()
      .answer("test_network_status", { is_online: false, api_reachable: false })
      .answer("get_me_cache", JSON.stringify(me))
      .answer("save_settings", "Settings saved successfully");
    setTransport(f);
    return f;
  }

  it("pushes the settings to the native side, the atoms and local storage", async () => {
    localStorage.setItem("authData", JSON.stringify({ token: "t", userId: 3 }));
    const f = fake(ME);
    const atoms = createStore();
    await loadUserSettings(atoms);
    expect(f.callsOf("save_settings")).toEqual([
      {
        screenshotFrequency: 10,
        blurScreenshot: true,
        callTimeout: true,
        timeout: 0,
        shiftLength: 30600,
        videoRecordingEnabled: true,
        organizationVideoRecordingEnabled: true,
        videoRecordingChunkSize: "FIVE_MIN",
        videoRecordingChunkMinutes: 5,
      },
    ]);
    const expected = {
      screenshotFrequency: 10,
      blurScreenshot: true,
      callTimeout: true,
      timeout: 0,
      shift_length: 510,
      video_recording_enabled: true,
      organization_video_recording_enabled: true,
      video_recording_chunk_size: "FIVE_MIN",
      video_recording_chunk_minutes: 5,
    };
    expect(atoms.get(userSettings)).toEqual(expected);
    expect(JSON.parse(localStorage.getItem("userSettings")!)).toEqual(expected);
    expect(atoms.get(currentlyTrackingState).dailyTargetSeconds).toBe(30600);
    expect(atoms.get(colorPaletteAtom)).toEqual({ idle: "#ccc" });
  });

  it("a refused save leaves the atoms as they were", async () => {
    localStorage.setItem("authData", JSON.stringify({ token: "t", userId: 3 }));
    fake(ME).fail("save_settings", "invalid args `timeout` for command `save_settings`");
    const atoms = createStore();
    const before = atoms.get(userSettings);
    await expect(loadUserSettings(atoms)).rejects.toBe("invalid args `timeout` for command `save_settings`");
    expect(atoms.get(userSettings)).toBe(before);
    expect(atoms.get(currentlyTrackingState).dailyTargetSeconds).toBe(3600);
  });

  it.each([
    [null, DEFAULT_SETTINGS],
    ["{broken", DEFAULT_SETTINGS],
    [JSON.stringify({ ...DEFAULT_SETTINGS, shift_length: 480, video_recording_chunk_size: undefined }), { ...DEFAULT_SETTINGS, shift_length: 480 }],
  ])("reads stored settings %j", (stored, settings) => {
    if (stored) localStorage.setItem("userSettings", stored);
    expect(readStoredSettings()).toEqual(settings);
  });
});

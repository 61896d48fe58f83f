// The tracking settings from the server's /me, pushed to the native side and the page.
import { atom, useStore } from "jotai";
import { useCallback } from "react";

import { invoke } from "@/bridge";
import { currentlyTrackingState } from "@/tracking/state";
import type { AtomStore } from "@/app/logout";
import { colorPaletteAtom } from "./session";
import { fetchMe } from "./serverData";

export interface UserSettings {
  screenshotFrequency: number;
  blurScreenshot: boolean;
  callTimeout: boolean;
  timeout: unknown;
  shift_length: number;
  video_recording_enabled: boolean;
  organization_video_recording_enabled: boolean;
  video_recording_chunk_size: string;
  video_recording_chunk_minutes: number;
}

export const DEFAULT_SETTINGS: UserSettings = {
  screenshotFrequency: 0,
  blurScreenshot: false,
  callTimeout: false,
  timeout: 0,
  shift_length: 0,
  video_recording_enabled: false,
  organization_video_recording_enabled: false,
  video_recording_chunk_size: "FIVE_MIN",
  video_recording_chunk_minutes: 5,
};

export function readStoredSettings(): UserSettings {
  const text = localStorage.getItem("userSettings");
  if (!text) return DEFAULT_SETTINGS;
  try {
    const stored = JSON.parse(text);
    return {
      ...stored,
      organization_video_recording_enabled: stored.organization_video_recording_enabled ?? false,
      video_recording_chunk_size: stored.video_recording_chunk_size ?? "FIVE_MIN",
      video_recording_chunk_minutes: stored.video_recording_chunk_minutes ?? 5,
    };
  } catch {
    console.error("Failed to parse userSettings from localStorage");
    return DEFAULT_SETTINGS;
  }
}

const settingsValue = atom<UserSettings>(readStoredSettings());

// The settings atom; every change is written back to local storage.
export const userSettings = atom(
  (get) => get(settingsValue),
  (_get, set, next: UserSettings) => {
    set(settingsValue, next);
    localStorage.setItem("userSettings", JSON.stringify(next));
  },
);

// Shift length in seconds: a number as it is, "hh:mm" as hours and minutes, else 0.
export function shiftSeconds(shift: unknown): number {
  if (typeof shift === "number") return shift;
  if (typeof shift === "string" && shift.includes(":")) {
    const [hours, minutes] = shift.split(":").map((part) => Number(part));
    return (Number.isFinite(hours) ? hours! : 0) * 3600 + (Number.isFinite(minutes) ? minutes! : 0) * 60;
  }
  return 0;
}

interface ChunkSize {
  value?: unknown;
  minutes?: unknown;
}

type Me = Record<string, unknown> & {
  videoRecordingOptions?: { organizationEnabled?: unknown; availableChunkSizes?: ChunkSize[] };
  screenshotFrequency?: { frequency?: unknown };
  callTimeoutOptions?: { currentValue?: unknown };
};

// The values the native side and the page take from one /me answer.
export function settingsFromMe(me: Me) {
  const seconds = shiftSeconds(me.shiftLength);
  const chunkSize = (me.videoRecordingChunkSize as string) || "FIVE_MIN";
  const chunk = me.videoRecordingOptions?.availableChunkSizes?.find?.((c) => c.value === chunkSize);
  const timeout = me.callTimeoutOptions?.currentValue ?? me.callTimeout ?? 0;
  return {
    seconds,
    native: {
      screenshotFrequency: me.screenshotFrequency?.frequency ?? 0,
      blurScreenshot: Boolean(me.blurScreenshot),
      callTimeout: Boolean(me.callTimeout),
      // A switch without a value of its own carries no timeout.
      timeout: typeof timeout === "boolean" ? 0 : timeout,
      shiftLength: seconds,
      videoRecordingEnabled: Boolean(me.enableScreenRecording),
      organizationVideoRecordingEnabled: Boolean(me.videoRecordingOptions?.organizationEnabled),
      videoRecordingChunkSize: chunkSize,
      videoRecordingChunkMinutes: (chunk?.minutes as number) ?? 5,
    },
  };
}

// Loads /me (from the cache when the server is unreachable) and applies its settings.
export async function loadUserSettings(store: AtomStore): Promise<void> {
  try {
    const { data } = await fetchMe<Me>();
    const { seconds, native } = settingsFromMe(data);
    await invoke("save_settings", native);
    store.set(userSettings, {
      screenshotFrequency: native.screenshotFrequency as number,
      blurScreenshot: native.blurScreenshot,
      callTimeout: native.callTimeout,
      timeout: native.timeout,
      shift_length: Math.round(seconds / 60),
      video_recording_enabled: native.videoRecordingEnabled,
      organization_video_recording_enabled: native.organizationVideoRecordingEnabled,
      video_recording_chunk_size: native.videoRecordingChunkSize,
      video_recording_chunk_minutes: native.videoRecordingChunkMinutes,
    });
    store.set(currentlyTrackingState, { ...store.get(currentlyTrackingState), dailyTargetSeconds: seconds });
    if ("colorPalette" in data) store.set(colorPaletteAtom, data.colorPalette);
  } catch (error) {
    console.error("❌ Failed to sync user settings:", error);
    throw error;
  }
}

// The settings loader bound to the page's atoms.
export function useUserSettingsSync(): () => Promise<void> {
  const store = useStore();
  return useCallback(() => loadUserSettings(store), [store]);
}

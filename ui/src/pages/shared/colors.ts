// The activity colours: the organisation's palette where it has the key, else the defaults.
import { useAtomValue } from "jotai";

import { colorPaletteAtom } from "@/auth/session";

export const ACTIVITY_COLORS = {
  productive: ["PRODUCTIVE", "#22C55E"],
  unproductive: ["UNPRODUCTIVE", "#EF4444"],
  neutral: ["NEUTRAL", "#1E3A8A"],
  unrated: ["UNRATED", "#64748B"],
  breakTime: ["BREAK_TIME", "#06B6D4"],
  activityTime: ["ACTIVITY_TIME", "#A855F7"],
  manualTime: ["MANUAL_TIME", "#F97316"],
  mobileTime: ["MOBILE_TIME", "#14B8A6"],
  idleTime: ["IDLE_TIME", "#EAB308"],
  paidLeaveTime: ["PAID_LEAVE_TIME", "#DC2626"],
} as const;

export type ColorName = (typeof ACTIVITY_COLORS)[keyof typeof ACTIVITY_COLORS][0];

// Adds n to each byte (negative n darkens), held within 0 and 255.
export function shade(hex: string, n: number): string {
  const value = hex.replace("#", "");
  const bytes = [0, 2, 4].map((i) => Math.max(0, Math.min(255, parseInt(value.slice(i, i + 2), 16) + n)));
  return `#${bytes.map((b) => b.toString(16).padStart(2, "0")).join("")}`;
}

export interface ActivityColor {
  hex: string;
  background: string;
  gradient: string;
  progress: string;
}

export function activityColors(palette: unknown): Record<ColorName, ActivityColor> {
  const source = palette && typeof palette === "object" ? (palette as Record<string, unknown>) : {};
  const out = {} as Record<ColorName, ActivityColor>;
  for (const [key, [name, fallback]] of Object.entries(ACTIVITY_COLORS)) {
    const hex = typeof source[key] === "string" ? (source[key] as string) : fallback;
    out[name] = {
      hex,
      background: hex,
      gradient: `linear-gradient(90deg, ${hex}, ${shade(hex, 35)})`,
      progress: `linear-gradient(90deg, ${shade(hex, -25)}, ${shade(hex, 35)})`,
    };
  }
  return out;
}

export function useActivityColors() {
  return activityColors(useAtomValue(colorPaletteAtom));
}

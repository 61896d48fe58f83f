// The organisation's breaks as the tracker card offers them.
import { fetchWithCache, CACHE_PATHS } from "@/auth/serverData";
import { pageApiClient } from "@/auth/api";
import type { BreakItem } from "./state";

export const BREAK_ICONS: Record<string, string> = {
  Lunch: "🍔",
  Coffee: "☕",
  Rest: "💤",
  "Personal Call": "📱",
  "Team Activity": "👥",
};

interface ServerBreak {
  name?: unknown;
  breakLength?: unknown;
}

export function toBreakItems(data: unknown): BreakItem[] {
  const list = (data as { activeBreaks?: unknown } | null)?.activeBreaks;
  if (!Array.isArray(list)) return [];
  return list.map((entry: ServerBreak) => {
    const label = String(entry?.name ?? "");
    return { label, duration: (Number(entry?.breakLength) || 0) * 60, icon: BREAK_ICONS[label] ?? "" };
  });
}

export async function getBreaks() {
  try {
    return await fetchWithCache("breaks", () => pageApiClient.get(CACHE_PATHS.breaks));
  } catch (error) {
    console.error("❌ Failed to get breaks:", error);
    throw error;
  }
}

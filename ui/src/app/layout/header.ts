// Pure pieces of the header: greeting, completion and initials.

export function greeting(hour: number): string {
  if (hour < 12) return "Good Morning";
  if (hour < 18) return "Good Afternoon";
  return "Good Evening";
}

// Whole percent of the daily target reached, at most 100; 0 without a target.
export function completion(trackedSeconds: number, targetSeconds: number): number {
  if (!targetSeconds) return 0;
  return Math.floor(Math.min(100, (trackedSeconds / targetSeconds) * 100));
}

export type Band = "red" | "yellow" | "green";

export function completionBand(percent: number): Band {
  if (percent < 40) return "red";
  if (percent <= 75) return "yellow";
  return "green";
}

export function initials(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0]!.toUpperCase())
    .join("");
}

// The sidebar's stored state: expanded unless the key holds the JSON text false.
export function readSidebarExpanded(): boolean {
  try {
    const value = JSON.parse(localStorage.getItem("sidebarState") ?? "null");
    return typeof value === "boolean" ? value : true;
  } catch {
    return true;
  }
}

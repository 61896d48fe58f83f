import { Bell, Camera, ChartColumn, CircleHelp, Clock, Settings, SquarePen, type LucideIcon } from "lucide-react";

export interface SidebarItem {
  name: string;
  icon: LucideIcon;
  path: string;
  availableOffline: boolean;
}

export const UPPER_ITEMS: SidebarItem[] = [
  { name: "Tracking", icon: Clock, path: "/", availableOffline: true },
  { name: "Analytics", icon: ChartColumn, path: "/analytics", availableOffline: false },
  { name: "My Screenshots", icon: Camera, path: "/snapshots", availableOffline: false },
  { name: "Edit Time", icon: SquarePen, path: "/edit-time", availableOffline: false },
  { name: "My Requests", icon: Bell, path: "/requests", availableOffline: false },
];

export const LOWER_ITEMS: SidebarItem[] = [
  { name: "Settings", icon: Settings, path: "/settings", availableOffline: true },
  { name: "Help", icon: CircleHelp, path: "/help", availableOffline: true },
];

// The header title of a path: its item's name, "Tracking" for any other path.
export function titleOf(path: string): string {
  return [...UPPER_ITEMS, ...LOWER_ITEMS].find((item) => item.path === path)?.name ?? "Tracking";
}

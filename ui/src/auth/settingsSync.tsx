import type { ReactNode } from "react";

export function SettingsSyncProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

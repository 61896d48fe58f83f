// A white card of a report section: title with its help, the period, the content.
import type { ReactNode } from "react";

export function ReportCard({ title, help, subtitle, children }: { title: string; help: ReactNode; subtitle: ReactNode; children: ReactNode }) {
  return (
    <div className="flex-1 rounded-lg bg-white p-4">
      <div className="flex items-center gap-2">
        <h3 className="font-semibold">{title}</h3>
        {help}
      </div>
      <p className="flex items-center gap-1 text-xs text-muted-foreground">{subtitle}</p>
      {children}
    </div>
  );
}

// Overview: the period's totals and the projects' shares.
import { useState } from "react";
import { Cell, Pie, PieChart, ResponsiveContainer, Sector, Tooltip, type PieSectorShapeProps } from "recharts";

import { formatDuration, periodSubtitle, type RangeTab } from "../../shared/format";
import HelpDialog from "../helpDialog";
import { ReportCard } from "../ReportCard";

export const PROJECT_COLORS = ["#4ade80", "#60a5fa", "#1d4ed8", "#facc15", "#b91c1c", "#9ca3af", "#f97316", "#14b8a6"];

export interface OverviewProps {
  overview: Record<string, unknown>;
  projects: { projectName?: string; totalSeconds?: number }[];
  tab: RangeTab;
  start: string;
  end: string;
}

const n = (v: unknown) => (typeof v === "number" ? v : 0);

export default function Overview({ overview, projects, tab, start, end }: OverviewProps) {
  // The highlighted segment: the first at start, then the one under the pointer.
  const [active, setActive] = useState<number | undefined>(0);
  const stats: [string, string][] = [
    ["Total Time Tracked", formatDuration(n(overview.totalTimeTracked))],
    ["Total Idle Minutes", `${n(overview.totalIdleMinutes)}m`],
    ["Total Idle Seconds", `${n(overview.totalIdleSeconds)}s`],
    ["Total Break Time", formatDuration(n(overview.totalBreakTime))],
    ["Unproductive Web/App", formatDuration(n(overview.totalUnproductiveTime))],
    ["Manual Time Added", formatDuration(n(overview.totalManuallyAddedTime))],
  ];
  const shown = projects.slice(0, 5).map((p) => ({ name: String(p.projectName ?? ""), value: n(p.totalSeconds) }));
  const total = shown.reduce((sum, p) => sum + p.value, 0);
  return (
    <section className="rounded-xl bg-gray-50 p-4" data-testid="section-overview">
      <h2 className="mb-3 text-sm font-semibold uppercase text-blue-900">Overview</h2>
      <div className="flex flex-wrap gap-3">
        {stats.map(([label, value]) => (
          <div key={label} className="min-w-[160px] flex-1 rounded-lg bg-white p-3">
            <p className="text-xs uppercase text-gray-500">{label}</p>
            <p className="text-lg font-bold text-blue-900">{value}</p>
          </div>
        ))}
      </div>
      <div className="mt-4">
        <ReportCard title="Project Contributions" help={<HelpDialog entry="projectContributions" title="Project Contributions" />} subtitle={periodSubtitle(tab, start, end)}>
        {shown.length === 0 ? (
          <p className="p-4 text-sm text-muted-foreground">No project data found for this period</p>
        ) : (
          <div className="mt-3 flex flex-wrap items-center gap-6">
            <ol className="min-w-0 flex-1 text-sm">
              {shown.map((p, i) => (
                <li key={i} className="flex items-center gap-2 py-1">
                  <span className="inline-block h-4 w-4 shrink-0 rounded-sm" style={{ background: PROJECT_COLORS[i % 8] }} />
                  <span className="truncate" title={p.name}>
                    {i + 1}. {p.name}
                  </span>
                  <span className="ml-auto">{formatDuration(p.value)}</span>
                </li>
              ))}
            </ol>
            <div className="relative h-[200px] w-[200px]">
              <ResponsiveContainer>
                <PieChart>
                  <Pie
                    data={shown}
                    dataKey="value"
                    innerRadius={60}
                    outerRadius={80}
                    stroke="#fff"
                    strokeWidth={2}
                    shape={(props: PieSectorShapeProps) => (
                      <g data-testid="donut-segment" data-active={props.index === active || undefined}>
                        <Sector {...props} outerRadius={(props.outerRadius ?? 80) + (props.index === active ? 8 : 0)} />
                      </g>
                    )}
                    onMouseEnter={(_, i) => setActive(i)}
                    onMouseLeave={() => setActive(undefined)}
                  >
                    {shown.map((_, i) => (
                      <Cell key={i} fill={PROJECT_COLORS[i % 8]} />
                    ))}
                  </Pie>
                  <Tooltip
                    formatter={(value, name) => [formatDuration(Number(value)), String(name).length > 16 ? `${String(name).slice(0, 16)}...` : String(name)]}
                  />
                </PieChart>
              </ResponsiveContainer>
              <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center text-xs">
                <span className="text-gray-500">TOTAL</span>
                <b data-testid="donut-total">{formatDuration(total)}</b>
              </div>
            </div>
          </div>
        )}
        </ReportCard>
      </div>
    </section>
  );
}

// Trends: hours tracked and productivity over the period.
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis } from "recharts";

import { formatDuration, periodSubtitle, type RangeTab } from "../../shared/format";
import HelpDialog from "../helpDialog";
import HelpTxt from "../helpTxt";
import { trendPoints, type TrendPoint } from "../report";
import { ReportCard } from "../ReportCard";
import type { ReactNode } from "react";

const BLUE = "hsl(221.2, 83.2%, 53.3%)";
const DURATION_KEYS = ["productive", "unproductive", "hours", "totalSeconds"];
const tooltipValue = (value: unknown, name: unknown, item: { dataKey?: unknown }) => [
  DURATION_KEYS.includes(String(item?.dataKey)) ? formatDuration(Number(value)) : Number(value).toLocaleString(),
  String(name),
];

function TrendChart({ points, children }: { points: TrendPoint[]; children: ReactNode }) {
  return (
    <div className="h-72">
      <ResponsiveContainer>
        <LineChart data={points} margin={{ top: 10, right: 12, bottom: 10, left: 44 }}>
          <CartesianGrid vertical={false} />
          <XAxis dataKey="label" tickLine={false} />
          <Tooltip cursor={false} formatter={tooltipValue as never} />
          {children}
        </LineChart>
      </ResponsiveContainer>
    </div>
  );
}

export interface TrendsProps {
  trends: Record<string, unknown> | null | undefined;
  tab: RangeTab;
  start: string;
  end: string;
  zone: string;
}

export default function Trends({ trends, tab, start, end, zone }: TrendsProps) {
  const hours = Array.isArray(trends?.totalHoursTracked) ? (trends.totalHoursTracked as Record<string, unknown>[]) : [];
  const productivity = Array.isArray(trends?.productivityTracking) ? (trends.productivityTracking as Record<string, unknown>[]) : [];
  const subtitle = periodSubtitle(tab, start, end);
  const content =
    hours.length === 0 && productivity.length === 0 ? (
      <p className="text-sm">No trend data available for this period</p>
    ) : (
      (() => {
        const points = trendPoints(hours, productivity, tab, start, end, zone);
        return (
          <div className="grid gap-4 lg:grid-cols-2">
            <ReportCard title="Hours Tracked" help={<HelpTxt entry="lineChartSingle" title="Hours Tracked" />} subtitle={subtitle}>
              <TrendChart points={points}>
                <Line type="linear" dataKey="totalSeconds" name="Time Tracked" stroke={BLUE} strokeWidth={2} dot={{ fill: BLUE }} activeDot={{ r: 6 }} />
              </TrendChart>
            </ReportCard>
            <ReportCard title="Productivity Tracking" help={<HelpDialog entry="lineChartMultiple" title="Productivity Tracking " />} subtitle={subtitle}>
              <TrendChart points={points}>
                <Legend verticalAlign="top" align="right" formatter={(v) => (v === "Productive" ? "Productive Time" : "Unproductive Time")} />
                <Line type="linear" dataKey="productive" name="Productive" stroke={BLUE} dot={false} activeDot={{ r: 6 }} />
                <Line type="linear" dataKey="unproductive" name="Unproductive" stroke="#dc2626" dot={false} activeDot={{ r: 6 }} />
              </TrendChart>
            </ReportCard>
          </div>
        );
      })()
    );
  return (
    <section className="rounded-xl bg-gray-50 p-4" data-testid="section-trends">
      <h2 className="mb-3 text-sm font-semibold uppercase text-blue-900">Trends</h2>
      {content}
    </section>
  );
}

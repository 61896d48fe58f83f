// Activity Summary: the period's time by category, as shares of the total tracked.
import { Circle } from "lucide-react";

import { useActivityColors, type ColorName } from "../../shared/colors";
import { formatDuration, formatPercent, periodSubtitle, type RangeTab } from "../../shared/format";
import HelpDialog from "../helpDialog";
import { ReportCard } from "../ReportCard";
import Progress from "../progress";
import { clampPercent, colorOfTitle, neutralRows, summaryRows, type SummaryRow } from "../report";

export interface ActivitySummaryProps {
  summary: Record<string, unknown> | null | undefined;
  totalTimeTracked: number;
  tab: RangeTab;
  start: string;
  end: string;
  userName: string;
}

const CARDS: [string, string, string][] = [
  ["Productive Time", "productiveTime", "productiveTime"],
  ["Unproductive Time", "unproductiveTime", "unproductiveTime"],
  ["Manual Time", "manualAddedTime", "manualAddedTime"],
  ["Activity Time", "activityTime", "activityTime"],
  ["Suspicious Activity Time", "unusualActivityTime", "unusualActivityTime"],
  ["Neutral / Unrated Time", "_neutralCombined", "_neutralCombined"],
];

export default function ActivitySummary({ summary, totalTimeTracked, tab, start, end, userName }: ActivitySummaryProps) {
  const colors = useActivityColors();
  const s = summary ?? {};
  return (
    <section className="rounded-xl bg-gray-50 p-4" data-testid="section-activity">
      <h2 className="mb-3 text-sm font-semibold uppercase text-blue-900">
        Activity Summary
        {userName && <span className="font-normal normal-case italic text-gray-500"> (for "{userName}")</span>}
      </h2>
      <div className="grid gap-4 lg:grid-cols-2">
        {CARDS.map(([title, member, help]) => {
          const rows: SummaryRow[] = member === "_neutralCombined" ? neutralRows(s.neutralTime, s.unratedTime, userName) : summaryRows(s[member], userName);
          const color = colors[colorOfTitle(title) as ColorName];
          return (
            <ReportCard
              key={title}
              title={title}
              help={<HelpDialog entry={help} title={title} />}
              subtitle={
                <>
                  Based on Web &amp; App Usage <Circle className="h-2 w-2 fill-current" /> {periodSubtitle(tab, start, end)}
                </>
              }
            >
              {rows.map((row, i) => (
                <div key={i} className="mt-2 flex items-center gap-2 text-sm">
                  <span className="w-[30%] truncate">{row.name}</span>
                  <div className="w-1/2">
                    <Progress value={clampPercent(Number(formatPercent(row.time, totalTimeTracked)))} color={color.hex} />
                  </div>
                  <span className="ml-auto">({formatDuration(row.time)})</span>
                </div>
              ))}
            </ReportCard>
          );
        })}
      </div>
    </section>
  );
}

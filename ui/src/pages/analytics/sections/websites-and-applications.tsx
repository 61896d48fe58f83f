// Websites & Applications: the most used entries by class.
import { useState } from "react";

import { useActivityColors, type ColorName } from "../../shared/colors";
import { formatDurationHuman, tabRangeLabel, type RangeTab } from "../../shared/format";
import HelpDialog from "../helpDialog";
import { ReportCard } from "../ReportCard";
import Progress from "../progress";
import { clampPercent, siteClass, siteTime, SITE_LISTS } from "../report";

export { formatDurationHuman };

type Row = { name?: unknown; percentage?: unknown; time?: unknown };

export interface WebsitesProps {
  tab: RangeTab;
  summary: Record<string, unknown> | null | undefined;
  start: string;
  end: string;
  custom: { start: Date; end: Date } | null;
}

function Rows({ rows, colorOf, empty }: { rows: Row[]; colorOf: (row: Row) => ColorName; empty: string }) {
  const colors = useActivityColors();
  if (rows.length === 0) return <p className="p-2 text-sm text-muted-foreground">{empty}</p>;
  return (
    <>
      {rows.map((row, i) => (
        <div key={i} className="mt-2 flex items-center gap-2 text-sm" data-testid="site-row">
          <span className="w-[30%] truncate" title={String(row.name ?? "")}>
            {String(row.name ?? "")}
          </span>
          <div className="w-[60%]">
            <Progress value={clampPercent(Number(row.percentage) || 0)} color={colors[colorOf(row)].hex} />
          </div>
          <span className="ml-auto">({siteTime(row.time)})</span>
        </div>
      ))}
    </>
  );
}

export default function WebsitesAndApplications({ tab, summary, custom }: WebsitesProps) {
  const [which, setWhich] = useState<"neutral" | "unrated">("neutral");
  const s = summary ?? {};
  const list = (title: string): Row[] => (Array.isArray(s[title]) ? (s[title] as Row[]) : []);
  const subtitle = tabRangeLabel(tab, custom);
  const card = (title: string, help: string, body: React.ReactNode) => (
    <ReportCard title={title} help={<HelpDialog entry={help} title={title} />} subtitle={subtitle}>
      {body}
    </ReportCard>
  );
  const neutral = list(SITE_LISTS.neutral);
  const unrated = list(SITE_LISTS.unrated);
  return (
    <section className="rounded-xl bg-gray-50 p-4" data-testid="section-websites">
      <h2 className="mb-3 text-sm font-semibold uppercase text-blue-900">WEBSITES &amp; APPLICATIONS</h2>
      <div className="grid gap-4 lg:grid-cols-2">
        {card(SITE_LISTS.top, "topUsed", <Rows rows={list(SITE_LISTS.top)} colorOf={(r) => siteClass(String(r.name ?? ""), s)} empty="No data found" />)}
        {card(SITE_LISTS.productive, "productive", <Rows rows={list(SITE_LISTS.productive)} colorOf={() => "PRODUCTIVE"} empty="No data found" />)}
        {card(SITE_LISTS.unproductive, "unproductive", <Rows rows={list(SITE_LISTS.unproductive)} colorOf={() => "UNPRODUCTIVE"} empty="No data found" />)}
        {card(
          SITE_LISTS.neutral,
          "neutral",
          <>
            <div className="mt-2 flex gap-4 text-sm">
              <label className="flex items-center gap-1">
                <input type="radio" checked={which === "neutral"} onChange={() => setWhich("neutral")} /> Neutral ({neutral.length})
              </label>
              <label className="flex items-center gap-1">
                <input type="radio" checked={which === "unrated"} onChange={() => setWhich("unrated")} /> Unrated ({unrated.length})
              </label>
            </div>
            <Rows rows={which === "neutral" ? neutral : unrated} colorOf={() => (which === "neutral" ? "NEUTRAL" : "UNRATED")} empty={`No ${which} data available for this period`} />
          </>,
        )}
      </div>
    </section>
  );
}

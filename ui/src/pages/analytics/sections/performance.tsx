// Performance: averages, rankings (unnamed views only) and work-life balance.
import { tabRangeLabel, type RangeTab } from "../../shared/format";
import HelpTxt from "../helpTxt";
import { ReportCard } from "../ReportCard";
import { averageText, extraText, occurrenceDate, occurrences } from "../report";

type Raw = Record<string, unknown>;

export interface PerformanceProps {
  tab: RangeTab;
  performance: Raw | null | undefined;
  workLifeBalance: Raw;
  userName: string;
  zone: string;
  custom: { start: Date; end: Date } | null;
}

const REVERSED = ["AVERAGE SUSPECIOUS ACTIVITY", "NO OF LATE SHIFT START"];

interface StatCard {
  label: string;
  value: string;
  difference?: string;
  differenceLabel?: string;
  isPositive?: boolean;
}

function cards(overview: unknown): StatCard[] {
  if (Array.isArray(overview)) return overview.map((c: Raw) => ({ label: String(c.label ?? ""), value: String(c.value ?? ""), difference: c.difference === undefined ? undefined : String(c.difference), differenceLabel: c.differenceLabel ? String(c.differenceLabel) : undefined, isPositive: c.isPositive === true }));
  const o = (overview ?? {}) as Raw;
  return [
    { label: "AVERAGE SHIFT WORKED", value: averageText(o.averageShiftWorked) },
    { label: "AVERAGE ACTIVITY TIME", value: averageText(o.averageActivityTime) },
    { label: "AVERAGE PRODUCTIVE TIME", value: averageText(o.averageProductiveTime) },
    { label: "AVERAGE SUSPECIOUS ACTIVITY", value: averageText(o.averageUnusualActivity, "0") },
    { label: "NO OF LATE SHIFT START", value: String(typeof o.numberOfLateShiftStart === "number" ? o.numberOfLateShiftStart : 0) },
  ];
}

function Badge({ card }: { card: StatCard }) {
  if (card.difference === undefined) return null;
  const neutral = ["", "0", "0m", "0h 0m"].includes(card.difference);
  if (neutral) return <span className="ml-2 rounded bg-gray-100 px-1 text-xs text-gray-500">{card.difference}</span>;
  const up = REVERSED.includes(card.label) ? !card.isPositive : card.isPositive;
  return (
    <span className={`ml-2 rounded px-1 text-xs ${card.isPositive ? "bg-green-100 text-green-700" : "bg-red-100 text-red-700"}`}>
      {up ? "+" : "-"} {card.difference}
      {card.differenceLabel ? ` (${card.differenceLabel})` : ""}
    </span>
  );
}

export function SemiCircularProgress({ value, size = 150, stroke = 12, color }: { value: number; size?: number; stroke?: number; color: "green" | "red" }) {
  const r = (size - stroke) / 2;
  const half = Math.PI * r;
  const id = `semi-${color}`;
  return (
    <svg width={size} height={size / 2 + stroke} aria-label={`${value}%`}>
      <defs>
        <linearGradient id={id} x1="0" y1="0" x2={color === "green" ? "0" : "1"} y2={color === "green" ? "1" : "0"}>
          <stop offset="0%" stopColor={color === "green" ? "#09B66C" : "#EF4444"} />
          <stop offset="100%" stopColor={color === "green" ? "#7ed191" : "#DF1D5A"} />
        </linearGradient>
      </defs>
      <path d={`M ${stroke / 2} ${size / 2} A ${r} ${r} 0 0 1 ${size - stroke / 2} ${size / 2}`} fill="none" stroke="#e5e7eb" strokeWidth={stroke} />
      <path
        d={`M ${stroke / 2} ${size / 2} A ${r} ${r} 0 0 1 ${size - stroke / 2} ${size / 2}`}
        fill="none"
        stroke={`url(#${id})`}
        strokeWidth={stroke}
        strokeDasharray={`${(value / 100) * half} ${half}`}
        strokeLinecap="butt"
      />
      <text x={size / 2} y={size / 2} textAnchor="middle" fontSize={size / 8}>
        {value}%
      </text>
    </svg>
  );
}

function Ranking({ title, help, list, color, subtitle }: { title: string; help: string; list: Raw[]; color: "green" | "red"; subtitle: string }) {
  return (
    <ReportCard title={title} help={<HelpTxt entry={help} title={title} />} subtitle={subtitle}>
      <div className="mt-3 grid grid-cols-3 gap-3">
        {list.map((entry, i) => {
          const value = Math.min(100, Math.round(Number(entry.value ?? 0) * 10) / 10);
          return (
            <div key={i} className="flex flex-col items-center text-xs">
              <SemiCircularProgress value={value} color={color} />
              <span className="max-w-[120px] truncate" title={String(entry.name ?? "")}>
                {String(entry.name ?? "")}
              </span>
              <span className={color === "green" ? "text-green-600" : "text-red-600"}>{value}% Score</span>
            </div>
          );
        })}
      </div>
    </ReportCard>
  );
}

export default function Performance({ tab, performance, workLifeBalance, userName, zone, custom }: PerformanceProps) {
  const heading = (
    <h2 className="mb-3 text-sm font-semibold uppercase text-blue-900">
      Performance
      {userName && <span className="font-normal normal-case italic text-gray-500"> (for "{userName}")</span>}
    </h2>
  );
  if (!performance) {
    return (
      <section className="rounded-xl bg-gray-50 p-4" data-testid="section-performance">
        {heading}
        <p className="text-sm">No performance data found for this period</p>
      </section>
    );
  }
  const units = occurrences(performance.businessUnitsWithHighestPerformance).length > 0;
  const high = (units ? performance.businessUnitsWithHighestPerformance : performance.usersWithHighestPerformance) as Raw[] | undefined;
  const low = (units ? performance.businessUnitsWithLowestPerformance : performance.usersWithLowestPerformance) as Raw[] | undefined;
  const subtitle = `Based On Organization Performance Parameters • ${tabRangeLabel(tab, custom)}`;
  const balance: [string, Raw[]][] = [
    ["No. of times working outside shift (>1hr)", occurrences(workLifeBalance.workingOutsideShift) as Raw[]],
    ["No. of times working Late (>8 PM)", occurrences(workLifeBalance.workingLateHours) as Raw[]],
    ["No. of times working on Weekends", occurrences(workLifeBalance.workingOnWeekends) as Raw[]],
  ];
  const issues = balance.reduce((sum, [, list]) => sum + list.length, 0);
  return (
    <section className="rounded-xl bg-gray-50 p-4" data-testid="section-performance">
      {heading}
      <div className="rounded-lg bg-white p-4">
        <h3 className="mb-2 font-semibold">Overview</h3>
        <div className="flex flex-wrap gap-3">
          {cards(performance.overview).map((c) => (
            <div key={c.label} className="min-w-[160px] flex-1 rounded border p-3" data-testid="performance-card">
              <p className="text-xs text-gray-500">{c.label}</p>
              <p className="font-bold">
                {c.value}
                <Badge card={c} />
              </p>
            </div>
          ))}
        </div>
      </div>
      {!userName && (
        <div className="mt-4 flex flex-wrap gap-4">
          {(high ?? []).length === 0 && (low ?? []).length === 0 ? (
            <p className="text-sm">No performance data to display for this period</p>
          ) : (
            <>
              <Ranking title={units ? "Business Units with Highest Performance" : "Users with Highest Performance"} help={units ? "highestPerformanceUnits" : "performanceTopUsers"} list={high ?? []} color="green" subtitle={subtitle} />
              <Ranking title={units ? "Business Units with Lowest Performance" : "Users with Lowest Performance"} help={units ? "lowestPerformanceUnits" : "performanceLowUsers"} list={low ?? []} color="red" subtitle={subtitle} />
            </>
          )}
        </div>
      )}
      {tab !== "day" && (
        <div className="mt-4 rounded-lg bg-white p-4">
          <h3 className="mb-2 font-semibold">Work Life Balance</h3>
          {issues === 0 ? (
            <div className="rounded bg-green-50 p-3 text-sm text-green-700">
              <p className="font-semibold">Excellent Work-Life Balance!</p>
              <p>No overtime, late hours, or weekend work detected for this period.</p>
            </div>
          ) : (
            <div className="grid gap-3 md:grid-cols-4">
              {balance.map(([title, list]) => (
                <div key={title} className="rounded border p-3 text-sm" data-testid="balance-card">
                  <p className="text-xs text-gray-500">{title}</p>
                  <p className="text-xl font-bold">{list.length}</p>
                  <ul className="text-xs">
                    {list.map((o, i) => (
                      <li key={i}>
                        {occurrenceDate(String(o.date ?? ""), zone)}
                        {typeof o.extraHours === "number" && ` ${extraText(o.extraHours)} (${o.extraHours.toFixed(1)}h)`}
                      </li>
                    ))}
                  </ul>
                </div>
              ))}
              <div className="rounded border p-3 text-sm" data-testid="balance-card">
                <p className="text-xs text-gray-500">Total Work-life Balance Issues</p>
                <p className="text-xl font-bold">{issues}/3</p>
              </div>
            </div>
          )}
        </div>
      )}
    </section>
  );
}


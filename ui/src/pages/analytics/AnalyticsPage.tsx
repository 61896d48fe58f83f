// The user's dashboard over a period, in sections that load as modules of their own.
import { useAtomValue } from "jotai";
import { Check, ChevronDown, Settings2 } from "lucide-react";
import { Suspense, lazy, useEffect, useState, type ReactNode } from "react";
import { toast } from "sonner";

import { pageApiClient } from "@/auth/api";
import { userState } from "@/auth/session";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { isoDate, requestPeriod, type RangeTab } from "../shared/format";
import { Calendar, isFuture } from "../shared/Calendar";
import { resolveTimeZone } from "../shared/timezones";

const Overview = lazy(() => import("./sections/overview"));
const Performance = lazy(() => import("./sections/performance"));
const Trends = lazy(() => import("./sections/trends"));
const ActivitySummary = lazy(() => import("./sections/singleUserActivitySummary"));
const WebsitesAndApplications = lazy(() => import("./sections/websites-and-applications"));

type Raw = Record<string, unknown>;
type SectionKey = "overview" | "performance" | "trends" | "activitySummary" | "websitesApplications";

const SECTIONS: [SectionKey, string][] = [
  ["overview", "Overview"],
  ["performance", "Performance"],
  ["trends", "Trends"],
  ["activitySummary", "Activity Summary"],
  ["websitesApplications", "Websites & Applications"],
];

interface CustomRange {
  start: Date;
  end: Date;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const pickerDate = (at: Date) => `${MONTHS[at.getMonth()]} ${String(at.getDate()).padStart(2, "0")}, ${at.getFullYear()}`;

// The hint that follows the pointer over the calendar.
export function rangeHint(day: Date | null, start: Date | null, end: Date | null): string {
  if (!day || (start && end)) return "";
  if (isFuture(day)) return "This date is disabled";
  if (!start) return "Select a date";
  return isoDate(day) <= isoDate(start) ? "Select a start date" : "Select an end date";
}

// The custom range: a start alone is reported at once, a whole range closes the picker, the
// same day twice is refused.
function DateRangePicker({ value, onChange, active }: { value: CustomRange | null; onChange: (r: CustomRange | null) => void; active: boolean }) {
  const [open, setOpen] = useState(false);
  const [start, setStart] = useState<Date | null>(value?.start ?? null);
  const [end, setEnd] = useState<Date | null>(value?.end ?? null);
  const [hover, setHover] = useState<Date | null>(null);
  const [pointer, setPointer] = useState({ x: 0, y: 0 });
  const label = !start ? "Custom" : end ? `${pickerDate(start)} - ${pickerDate(end)}` : pickerDate(start);
  // Another tab drops the page's range; the button drops its dates with it.
  useEffect(() => {
    if (active) return;
    setStart(null);
    setEnd(null);
  }, [active]);

  const pick = (day: Date) => {
    if (!start || end || isoDate(day) < isoDate(start)) {
      setStart(day);
      setEnd(null);
      onChange(null);
      return;
    }
    if (isoDate(day) === isoDate(start)) {
      toast.error("Please select a proper date range.");
      return;
    }
    setEnd(day);
    onChange({ start, end: day });
    setOpen(false);
  };
  const hint = rangeHint(hover, start, end);

  return (
    <div className="relative">
      <Button size="sm" variant={active ? "default" : "outline"} onClick={() => setOpen((o) => !o)}>
        {label}
      </Button>
      {open && (
        <div
          className="absolute left-0 z-40 mt-1 rounded-md border bg-background p-3 text-sm shadow"
          onMouseMove={(e) => setPointer({ x: e.clientX, y: e.clientY })}
        >
          <Calendar months={2} from={start} to={end} initial={start} onPick={pick} onHover={setHover} />
          {start && (
            <Button
              size="sm"
              variant="outline"
              className="mt-2"
              onClick={() => {
                setStart(null);
                setEnd(null);
                onChange(null);
              }}
            >
              Clear selection
            </Button>
          )}
          {hint && (
            <span className="pointer-events-none fixed z-50 rounded bg-gray-900 px-2 py-1 text-xs text-white" style={{ left: pointer.x + 12, top: pointer.y + 12 }}>
              {hint}
            </span>
          )}
        </div>
      )}
    </div>
  );
}

function Loading({ text }: { text: string }) {
  return <p className="rounded-xl bg-gray-50 p-4 text-sm text-muted-foreground">{text}</p>;
}

function Section({ show, loading, children }: { show: boolean; loading: string; children: ReactNode }) {
  if (!show) return null;
  return <Suspense fallback={<Loading text={loading} />}>{children}</Suspense>;
}

export function AnalyticsPage() {
  const user = useAtomValue(userState);
  const userId = user.userId === undefined || user.userId === null ? "" : String(user.userId);
  const userName = user.userName ? String(user.userName) : "";
  const zone = resolveTimeZone(user.userTimezone);
  const [tab, setTab] = useState<RangeTab>("day");
  const [custom, setCustom] = useState<CustomRange | null>(null);
  const [visible, setVisible] = useState<Record<SectionKey, boolean>>({ overview: true, performance: true, trends: true, activitySummary: true, websitesApplications: true });
  const [menu, setMenu] = useState(false);
  const [answer, setAnswer] = useState<{ data?: Raw } | null>(null);
  const [shown, setShown] = useState({ start: "", end: "" });

  useEffect(() => {
    if (!userId) return;
    if (tab !== "custom" && custom) {
      setCustom(null);
      return;
    }
    const period = requestPeriod(tab, custom);
    if (!period) return;
    let live = true;
    pageApiClient
      .get<{ data?: Raw }>(`/logs/dashboard/${Number(userId)}`, { params: { range: tab, type: "user", ...period } })
      .then(({ data }) => {
        if (!live) return;
        setShown({ start: period.startDate, end: period.endDate });
        setAnswer(data);
      })
      .catch((error) => console.error("Failed to load dashboard:", error));
    return () => {
      live = false;
    };
  }, [userId, tab, custom]);

  if (!answer) {
    return (
      <div className="flex h-full flex-col">
        {tab === "custom" && (
          <div className="flex justify-end p-4">
            <DateRangePicker value={custom} onChange={setCustom} active />
          </div>
        )}
        <p className="flex flex-1 items-center justify-center p-6 text-sm text-muted-foreground">
          {tab === "custom" && !custom ? "Please select a date range to view the dashboard." : "Loading dashboard…"}
        </p>
      </div>
    );
  }

  const data = answer.data ?? {};
  const overview = ((data.overview as Raw | undefined)?.overview ?? {}) as Raw;
  const projects = ((data.overview as Raw | undefined)?.projectContributed ?? []) as { projectName?: string; totalSeconds?: number }[];
  const performance = data.performance as Raw | undefined;

  return (
    <div className="flex flex-col gap-4 p-6">
      <div className="flex flex-wrap items-center gap-2">
        <div role="tablist" className="flex gap-1">
          {(["day", "week", "month"] as const).map((t) => (
            <Button key={t} role="tab" aria-selected={tab === t} size="sm" variant={tab === t ? "default" : "outline"} onClick={() => setTab(t)}>
              {t === "day" ? "Day" : t === "week" ? "Week" : "Month"}
            </Button>
          ))}
          <DateRangePicker
            value={custom}
            active={tab === "custom"}
            onChange={(r) => {
              setCustom(r);
              setTab("custom");
            }}
          />
        </div>
        <div className="relative ml-auto">
          <Button variant="outline" size="sm" onClick={() => setMenu((m) => !m)}>
            <Settings2 className="h-4 w-4" /> Customize <ChevronDown className="h-4 w-4" />
          </Button>
          {menu && (
            <div role="menu" className="absolute right-0 z-40 mt-1 w-60 rounded-md border bg-background p-1 shadow">
              {SECTIONS.map(([key, label]) => (
                <button
                  key={key}
                  type="button"
                  role="menuitemcheckbox"
                  aria-checked={visible[key]}
                  disabled={key === "overview"}
                  className={cn("flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-accent disabled:opacity-60")}
                  onClick={() => setVisible((v) => ({ ...v, [key]: !v[key] }))}
                >
                  <span className="w-4">{visible[key] && <Check className="h-4 w-4" />}</span>
                  {label}
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
      <Section show loading="Loading Overview...">
        <Overview overview={overview} projects={Array.isArray(projects) ? projects : []} tab={tab} start={shown.start} end={shown.end} />
      </Section>
      <Section show={visible.performance} loading="Loading Performance...">
        <Performance tab={tab} performance={performance} workLifeBalance={((performance?.workLifeBalance as Raw) ?? {}) as Raw} userName={userName} zone={zone} custom={custom} />
      </Section>
      <Section show={visible.trends} loading="Loading Trends...">
        <Trends trends={data.trends as Raw} tab={tab} start={shown.start} end={shown.end} zone={zone} />
      </Section>
      <Section show={visible.activitySummary} loading="Loading Activity Summary...">
        <ActivitySummary summary={data.activitySummary as Raw} totalTimeTracked={Number(overview.totalTimeTracked) || 0} tab={tab} start={shown.start} end={shown.end} userName={userName} />
      </Section>
      <Section show={visible.websitesApplications} loading="Loading Websites & Applications...">
        <WebsitesAndApplications tab={tab} summary={data.websitesAndApplicationsSummary as Raw} start={shown.start} end={shown.end} custom={custom} />
      </Section>
    </div>
  );
}

// Recorded time of today or the last week, and requests to add manual time over gaps.
import { useAtomValue } from "jotai";
import { AlertTriangle, CheckCircle2, Clock3, Loader2, Plus } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";

import { pageApiClient } from "@/auth/api";
import { userState } from "@/auth/session";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogTitle } from "@/components/ui/dialog";
import { cn, textOf } from "@/lib/utils";
import { Pager, TimeStepper, pageOf, toMinutes } from "../shared/controls";
import { formatDuration } from "../shared/format";
import { dateInZone, resolveTimeZone, wallClock } from "../shared/timezones";
import { fetchRequests } from "../requests/MyRequestsPage";
import { requestFailure } from "../requests/requests";
import {
  BLOCK_COLORS,
  OTHER_COLOR,
  adjustmentRequest,
  displayType,
  durationMessage,
  flatten,
  formDefaults,
  manualMinutesByDate,
  manualSetting,
  overlapsPending,
  pendingManual,
  refusal,
  rowsOfBlock,
  type Block,
  type LogRow,
  type ManualRequest,
  type ManualSetting,
} from "./timeline";

interface Project {
  projectId?: unknown;
  projectName?: string;
  tasks?: { taskId?: unknown; taskName?: string }[];
}

interface TimelineData {
  activityLogs?: LogRow[];
  timeline?: { date?: string; timeFrom?: string; timeTo?: string; timeFromISO?: string; timeToISO?: string; type?: string }[];
  timeDistribution?: { day?: string; date?: string; parts?: { type?: string; time?: number; startTime?: string; endTime?: string }[] }[];
}

const ADJUST_FAILURES = {
  bad: "Invalid request data",
  unauthorized: "You are not authorized to perform this action",
  server: "Server error. Please try again later",
  other: "Something went wrong",
  network: "Network error. Check your connection",
  fallback: "Failed to submit time adjustment request",
};

const two = (n: number) => String(n).padStart(2, "0");
const h12 = (h: number) => h % 12 || 12;
const ampm = (h: number) => (h < 12 ? "AM" : "PM");

function clockInZone(iso: string | undefined, zone: string, seconds = false): string | null {
  const ms = Date.parse(iso ?? "");
  if (Number.isNaN(ms)) return null;
  const w = wallClock(ms, zone);
  return `${two(h12(w.hour))}:${two(w.minute)}${seconds ? `:${two(w.second)}` : ""} ${ampm(w.hour)}`;
}
function clockOfText(text: string | undefined): string | null {
  if (!text || !/^\d{1,2}:\d{2}/.test(text)) return null;
  const m = toMinutes(text);
  return `${h12(Math.floor(m / 60))}:${two(m % 60)} ${ampm(Math.floor(m / 60))}`;
}

const PART_NAMES: Record<string, string> = {
  computer: "Computer Time",
  manual: "Manual Time",
  break: "Break Time",
  mobile: "Mobile Time",
  paidLeave: "Paid Leave Time",
  idle: "Idle Time",
  untracked: "Untracked Time",
};

function blockStyle(type: string) {
  if (type === "Untracked Time") {
    return {
      border: "1px dashed #d1d5db",
      backgroundImage: "repeating-linear-gradient(45deg, rgba(156,163,175,0.4) 0 3px, rgba(255,255,255,0.4) 3px 8px)",
    };
  }
  return { background: BLOCK_COLORS[type] ?? OTHER_COLOR };
}

const LEGEND = ["Computer Time", "Manual Time", "Break Time", "Mobile Time", "Idle Time", "Paid Leave Time", "Untracked Time"];

interface Selected {
  key: string;
  date?: string;
  type: string;
  fromISO?: string;
  toISO?: string;
}

function DayTimeline({ data, rows, zone, selected, onSelect }: { data: TimelineData; rows: LogRow[]; zone: string; selected: Selected | null; onSelect: (s: Selected | null) => void }) {
  const blocks: Block[] = Array.isArray(data.timeline)
    ? data.timeline.map((b) => ({ type: b.type || "Uncategorized", date: b.date, from: b.timeFrom?.slice(0, 5), to: b.timeTo?.slice(0, 5), fromISO: b.timeFromISO, toISO: b.timeToISO }))
    : rows.map((r) => ({ type: displayType(r), date: r.date, from: r.start, to: r.end, fromISO: r.startISO, toISO: r.endISO }));
  const segments = flatten(blocks, zone);
  if (segments.length === 0) return <p className="p-4 text-sm text-muted-foreground">No activity data available for this day</p>;
  const touched = (col: number) => segments.some((s) => s.start < (col + 1) * 120 && s.end > col * 120);
  return (
    <div className="overflow-x-auto">
      <div className="mb-2 flex flex-wrap gap-3 text-xs">
        {LEGEND.map((t) => (
          <span key={t} className="flex items-center gap-1">
            <span className="inline-block h-3 w-3 rounded-sm" style={blockStyle(t)} /> {t}
          </span>
        ))}
      </div>
      <div className="relative h-16 min-w-[1024px] rounded border">
        <div className="absolute inset-0 grid grid-cols-12">
          {Array.from({ length: 12 }, (_, col) => (
            <div key={col} className="border-l text-[10px] text-muted-foreground" title={touched(col) ? undefined : "No data for this hour"}>
              <span className="pl-1">{`${h12(col * 2)} ${col * 2 < 12 ? "AM" : "PM"}`}</span>
              {!touched(col) && <span className="block pl-1 pt-3">No data</span>}
            </div>
          ))}
        </div>
        {segments.map((s, i) => {
          const key = `${s.source}-${s.start}`;
          const active = selected?.key === key;
          const from = clockInZone(s.block.fromISO, zone, true) ?? clockOfText(toHhMmText(s.start));
          const to = clockInZone(s.block.toISO, zone, true) ?? clockOfText(toHhMmText(s.end));
          return (
            <button
              key={key}
              type="button"
              data-testid="segment"
              title={`From: ${from}\nTo: ${to}\nType: ${s.block.type}`}
              className={cn("absolute top-5 h-8", i === 0 && "rounded-l", i === segments.length - 1 && "rounded-r", active ? "scale-110 opacity-100 ring-2 ring-blue-500" : "opacity-70")}
              style={{
                left: `${(s.start / 1440) * 100 + 0.08}%`,
                width: `max(2px, ${((s.end - s.start) / 1440) * 100 - 0.16}%)`,
                ...blockStyle(s.block.type),
              }}
              onClick={() => onSelect(active ? null : { key, date: s.block.date, type: s.block.type, fromISO: s.block.fromISO, toISO: s.block.toISO })}
            />
          );
        })}
      </div>
    </div>
  );
}

const toHhMmText = (minutes: number) => `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

function WeekTimeline({ data, selected, onSelect }: { data: TimelineData; selected: Selected | null; onSelect: (s: Selected | null) => void }) {
  const days = Array.isArray(data.timeDistribution) ? data.timeDistribution : [];
  if (days.length === 0) return <p className="p-4 text-sm text-muted-foreground">No activity data available for this week</p>;
  return (
    <div className="flex min-w-[768px] gap-2 overflow-x-auto">
      {days.map((day, d) => {
        const parts = (day.parts ?? []).filter((p) => (p.time ?? 0) > 0);
        const total = parts.reduce((sum, p) => sum + (p.time ?? 0), 0);
        const [y, m, dd] = (day.date ?? "").split("-").map(Number);
        return (
          <div key={d} className="flex-1">
            <p className="text-xs font-semibold">{(day.day ?? "").slice(0, 3).toUpperCase()}</p>
            <p className="text-xs text-muted-foreground">{y ? `${MONTHS[(m ?? 1) - 1]} ${dd}` : ""}</p>
            <div className="mt-1 flex h-8 gap-[0.2%]">
              {parts.map((p, i) => {
                const type = PART_NAMES[p.type ?? ""] ?? p.type ?? "";
                const key = `${d}-${i}`;
                const active = selected?.key === key;
                return (
                  <button
                    key={key}
                    type="button"
                    title={`Type: ${type}\nDuration: ${formatDuration(p.time ?? 0)}`}
                    className={cn("h-full", active ? "ring-2 ring-blue-500" : "opacity-80")}
                    style={{ width: `${((p.time ?? 0) / total) * 100}%`, ...blockStyle(type) }}
                    onClick={() => onSelect(active ? null : { key, date: day.date, type, fromISO: p.startTime, toISO: p.endTime })}
                  />
                );
              })}
            </div>
          </div>
        );
      })}
    </div>
  );
}

const EXCLUDED_PROJECTS = ["No Project", "Untracked Time", "Idle Time", "Break Time", "Break time"];

function SearchableList({ label, placeholder, search, options, value, disabled, onChange }: { label: string; placeholder: string; search: string; options: string[]; value: string; disabled?: boolean; onChange: (v: string) => void }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const matches = options.filter((o) => o.toLowerCase().includes(text.toLowerCase()));
  return (
    <div className="relative grid gap-1 text-sm">
      <span>
        {label} <span className="text-red-500">*</span>
      </span>
      <Button type="button" variant="outline" aria-label={label} disabled={disabled} onClick={() => setOpen((o) => !o)} className="justify-start">
        {value || placeholder}
      </Button>
      {open && (
        <div className="absolute top-full z-40 mt-1 w-full rounded-md border bg-background p-2 shadow">
          <input className="mb-1 w-full rounded border px-2 py-1" placeholder={search} value={text} onChange={(e) => setText(e.target.value)} />
          {matches.length === 0 ? (
            <p className="p-1">No options found.</p>
          ) : (
            matches.map((o) => (
              <button
                key={o}
                type="button"
                role="option"
                aria-selected={o === value}
                className={cn("block w-full rounded px-2 py-1 text-left hover:bg-accent", o === value && "bg-accent")}
                onClick={() => {
                  onChange(o === value ? "" : o);
                  setOpen(false);
                  setText("");
                }}
              >
                {o}
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}

function TimeAdjustmentForm({
  row,
  rows,
  setting,
  zone,
  projects,
  pending,
  manualMinutes,
  onSent,
}: {
  row: LogRow;
  rows: LogRow[];
  setting: ManualSetting;
  zone: string;
  projects: Project[];
  pending: ManualRequest[];
  manualMinutes: Record<string, number>;
  onSent: () => void;
}) {
  const defaults = useMemo(() => formDefaults(row, rows, setting, zone), [row, rows, setting, zone]);
  const [start, setStart] = useState(defaults.start);
  const [end, setEnd] = useState(defaults.end);
  const initialProject = row.project && !EXCLUDED_PROJECTS.includes(row.project) ? row.project : "";
  const [project, setProject] = useState(initialProject);
  const [task, setTask] = useState("");
  const [remark, setRemark] = useState("");
  const [error, setError] = useState("");
  const [phase, setPhase] = useState<"form" | "sending" | "sent">("form");
  const minutes = toMinutes(end) - toMinutes(start);
  const live = durationMessage(minutes, setting);
  const projectList = projects.filter((p) => p.projectName && !EXCLUDED_PROJECTS.includes(p.projectName));
  const chosen = projectList.find((p) => p.projectName === project);

  const send = async () => {
    const ids = { projectId: chosen?.projectId, taskId: chosen?.tasks?.find((t) => t.taskName === task)?.taskId };
    const result = adjustmentRequest({ row, start, end, project, task, remark, setting, zone, pending, rows, manualMinutes }, ids);
    if ("error" in result) {
      setError(result.error);
      return;
    }
    setPhase("sending");
    try {
      await pageApiClient.post("/organisation/requests-approvals", result.body);
      setPhase("sent");
      setTimeout(onSent, 1500);
    } catch (failure) {
      console.error("Time adjustment submission error:", failure);
      setError(requestFailure(failure, ADJUST_FAILURES) || "Failed to submit time adjustment request. Please try again.");
      setPhase("form");
    }
  };

  return (
    <div className="relative">
      {phase !== "form" && (
        <div className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-1 bg-white/80 text-sm">
          {phase === "sending" ? (
            <>
              <Loader2 className="h-6 w-6 animate-spin" /> Sending your request…
            </>
          ) : (
            <>
              <CheckCircle2 className="h-8 w-8 text-green-600" /> Request sent for approval!
              <span className="text-muted-foreground">Your manager will review it shortly.</span>
            </>
          )}
        </div>
      )}
      <div className={cn("grid gap-3", phase !== "form" && "blur-sm")}>
        {error && (
          <p role="alert" className="flex items-center gap-2 rounded bg-red-50 p-2 text-sm text-red-700">
            <AlertTriangle className="h-4 w-4" /> {error}
          </p>
        )}
        <p className="text-sm">
          Recorded time {defaults.blockStart} - {defaults.blockEnd}
        </p>
        <div className="flex flex-wrap gap-4 text-sm">
          <div className="grid gap-1">
            Start Time
            <TimeStepper label="Start Time" step={5} value={start} min={defaults.earliest} max={end} onChange={setStart} />
          </div>
          <div className="grid gap-1">
            End Time
            <TimeStepper label="End Time" step={5} value={end} min={start} max={defaults.blockEnd} onChange={setEnd} />
          </div>
        </div>
        {live && <p className="text-xs text-red-600">{live}</p>}
        <SearchableList
          label="Project"
          placeholder="Select project"
          search="Search projects..."
          options={projectList.map((p) => textOf(p.projectName))}
          value={project}
          onChange={(v) => {
            setProject(v);
            setTask("");
          }}
        />
        <SearchableList
          label="Task"
          placeholder={project ? "Select task" : "Select project first"}
          search="Search tasks..."
          disabled={!project}
          options={(chosen?.tasks ?? []).map((t) => textOf(t.taskName)).filter(Boolean)}
          value={task}
          onChange={setTask}
        />
        <label className="grid gap-1 text-sm">
          <span>
            Reason <span className="text-gray-400">(optional)</span>
          </span>
          <textarea maxLength={250} className="rounded border px-2 py-1" placeholder='e.g. "Forgot to start the timer"' value={remark} onChange={(e) => setRemark(e.target.value)} />
          <span className="text-right text-xs text-muted-foreground">{remark.length} / 250</span>
        </label>
        <Button disabled={minutes <= 0 || live !== null || !project || !task || phase !== "form"} onClick={() => void send()}>
          Send Request for Approval
        </Button>
        <p className="text-xs text-muted-foreground">Your manager will be notified and will approve or reject your request.</p>
      </div>
    </div>
  );
}

export function EditTimePage() {
  const user = useAtomValue(userState);
  const userId = user.userId === undefined || user.userId === null ? "" : String(user.userId);
  const zone = resolveTimeZone(user.userTimezone);
  const [view, setView] = useState<"day" | "week">("day");
  const [params, setParams] = useState<Record<string, string>>(() => ({ range: "day", date: new Date().toISOString().slice(0, 10) }));
  const [data, setData] = useState<TimelineData | null>(null);
  const [projects, setProjects] = useState<Project[]>([]);
  const [loading, setLoading] = useState(true);
  const [access, setAccess] = useState(false);
  const [setting, setSetting] = useState<ManualSetting>("BELOW_15_MIN");
  const [loaded, setLoaded] = useState(false);
  const [pending, setPending] = useState<ManualRequest[]>([]);
  const [manualMinutes, setManualMinutes] = useState<Record<string, number>>({});
  const [selected, setSelected] = useState<Selected | null>(null);
  const [editing, setEditing] = useState<LogRow | null>(null);
  const [page, setPage] = useState(1);
  const [size, setSize] = useState(10);

  useEffect(() => {
    pageApiClient
      .get<Record<string, unknown>>("/me")
      .then(({ data: me }) => {
        setAccess(me?.editTimeAccess === true);
        setSetting(manualSetting(me?.approveManualTime));
      })
      .catch((error) => console.error("Failed to fetch user access:", error))
      .finally(() => setLoaded(true));
  }, []);

  const loadRequests = useCallback(async () => {
    try {
      const { activeRequests, pastRequests } = await fetchRequests();
      setPending(pendingManual(activeRequests));
      setManualMinutes(manualMinutesByDate(activeRequests, pastRequests));
    } catch (error) {
      console.error("Failed to fetch pending manual requests:", error);
    }
  }, []);
  useEffect(() => void loadRequests(), [loadRequests]);

  useEffect(() => {
    if (!userId) return;
    let live = true;
    setLoading(true);
    pageApiClient
      .get<{ data?: TimelineData; assignedProjects?: Project[] }>(`/logs/timeline/${encodeURIComponent(userId)}`, { params })
      .then(({ data: body }) => {
        if (!live) return;
        if (!Array.isArray(body?.data?.activityLogs)) throw new Error("no activity logs");
        setData(body.data);
        setProjects(Array.isArray(body.assignedProjects) ? body.assignedProjects : []);
        setSelected(null);
        setPage(1);
      })
      .catch((error) => console.error("Failed to fetch timeline:", error))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [userId, params]);

  const rows = data?.activityLogs ?? [];
  const shownRows = selected ? rowsOfBlock(rows, selected) : rows;
  const paged = pageOf(shownRows, page, size);
  const tracked = rows.filter((r) => r.project !== "Untracked Time" && r.timeType !== "untracked").reduce((sum, r) => sum + (r.session ?? 0), 0);
  const first = rows[0];
  const last = rows[rows.length - 1];
  const firstEditable = rows.find((r) => r.editable);
  const canRequest = firstEditable && access && loaded && !overlapsPending(firstEditable, pending) && refusal(firstEditable, setting, loaded, manualMinutes) === null;

  const choose = (next: "day" | "week") => {
    setView(next);
    const today = dateInZone(Date.now(), zone);
    setParams(next === "day" ? { range: "day", date: today } : { range: "custom", startDate: dateInZone(Date.now() - 6 * 86_400_000, zone), endDate: today });
  };

  const edgeText = (iso: string | undefined, text: string | undefined) => clockInZone(iso, zone) ?? clockOfText(text) ?? "N/A";

  return (
    <div className="flex flex-col gap-4 p-6">
      <div className="flex items-center gap-2">
        {(["day", "week"] as const).map((v) => (
          <Button key={v} role="tab" aria-selected={view === v} size="sm" variant={view === v ? "default" : "outline"} onClick={() => choose(v)}>
            {v === "day" ? "Today" : "Week"}
          </Button>
        ))}
        {canRequest && (
          <Button className="ml-auto" onClick={() => setEditing(firstEditable)}>
            <Plus className="h-4 w-4" /> Request Approval
          </Button>
        )}
      </div>
      <div className="flex flex-wrap gap-6 text-sm">
        <span>
          Total Time Tracked: <b>{data ? formatDuration(tracked) : "N/A"}</b>
        </span>
        {view === "day" && (
          <>
            <span>
              Start Time: <b>{first ? edgeText(first.startISO, first.start) : "N/A"}</b>
            </span>
            <span>
              End Time: <b>{last ? edgeText(last.endISO, last.end) : "N/A"}</b>
            </span>
          </>
        )}
        <span>
          Last Activity: <b>{data ? "Active Now" : "N/A"}</b>
        </span>
      </div>
      <div className="rounded-xl border p-4">
        {loading || !data ? (
          <div className="h-20 animate-pulse rounded bg-muted" />
        ) : view === "day" ? (
          <DayTimeline data={data} rows={rows} zone={zone} selected={selected} onSelect={setSelected} />
        ) : (
          <WeekTimeline data={data} selected={selected} onSelect={setSelected} />
        )}
      </div>
      <div className="rounded-xl border">
        <table className="w-full text-sm">
          <thead className="bg-muted text-left">
            <tr>
              <th className="p-2">Start ({zone})</th>
              <th className="p-2">End ({zone})</th>
              <th className="p-2">Session</th>
              <th className="p-2">Project</th>
              <th className="p-2">Task</th>
            </tr>
          </thead>
          <tbody>
            {loading ? (
              Array.from({ length: 8 }, (_, i) => (
                <tr key={i}>
                  <td colSpan={5} className="p-2">
                    <div className="h-4 animate-pulse rounded bg-muted" />
                  </td>
                </tr>
              ))
            ) : paged.rows.length === 0 ? (
              <tr>
                <td colSpan={5} className="p-4 text-center">
                  No data found
                </td>
              </tr>
            ) : (
              paged.rows.map((r, i) => {
                const reason = refusal(r, setting, loaded, manualMinutes);
                const cell = (iso: string | undefined, text: string | undefined) =>
                  iso ? (clockInZone(iso, zone) ?? "--:--") : text || "-";
                return (
                  <tr key={i} className={cn("border-t", r.timeType === "manual" && "bg-blue-50", r.editable && "text-gray-400")}>
                    <td className="p-2">{cell(r.startISO, r.start)}</td>
                    <td className="p-2">{cell(r.endISO, r.end)}</td>
                    <td className="p-2">{formatDuration(r.session ?? 0)}</td>
                    <td className="p-2">
                      {r.project || "-"}
                      {r.timeType === "manual" && <span className="ml-1 rounded bg-blue-100 px-1 text-xs text-blue-700">Manual</span>}
                    </td>
                    <td className="p-2">
                      {r.task || "-"}
                      {r.editable && access && (
                        <span className="ml-2">
                          {overlapsPending(r, pending) ? (
                            <span className="inline-flex items-center gap-1 rounded bg-yellow-100 px-1 text-xs text-yellow-800">
                              <Clock3 className="h-3 w-3" /> Pending Request
                            </span>
                          ) : reason === null ? (
                            <button type="button" className="text-xs text-blue-600 underline" onClick={() => setEditing(r)}>
                              Edit Time
                            </button>
                          ) : (
                            <span className="rounded bg-gray-100 px-1 text-xs text-gray-400" title={reason}>
                              Edit Time
                            </span>
                          )}
                        </span>
                      )}
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
        <Pager page={paged.current} pages={paged.pages} size={size} onPage={setPage} onSize={(n) => (setSize(n), setPage(1))} />
      </div>
      <Dialog open={editing !== null} onOpenChange={(open) => !open && setEditing(null)}>
        <DialogContent className="max-w-lg" closeButton>
          <DialogTitle>Edit Your Work Time</DialogTitle>
          {editing && (
            <TimeAdjustmentForm
              row={editing}
              rows={rows}
              setting={setting}
              zone={zone}
              projects={projects}
              pending={pending}
              manualMinutes={manualMinutes}
              onSent={() => {
                void loadRequests();
                setEditing(null);
              }}
            />
          )}
        </DialogContent>
      </Dialog>
    </div>
  );
}

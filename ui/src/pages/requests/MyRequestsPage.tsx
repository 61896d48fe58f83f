// The user's requests to the organisation, and new leave requests.
import { useAtomValue } from "jotai";
import { ArrowDownUp, CheckCircle2, Clock3, Filter, Info, Loader2, Plus } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";

import { pageApiClient } from "@/auth/api";
import { userState } from "@/auth/session";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogTitle } from "@/components/ui/dialog";
import { cn } from "@/lib/utils";
import { dailyTargetSecondsAtom } from "@/tracking/state";
import { Pager, pageOf } from "../shared/controls";
import { LEAVE_FAILURES, filterRows, leaveBody, leaveError, requestFailure, toRow, type LeaveForm, type LeaveType, type RequestRecord, type RequestRow } from "./requests";

const TYPE_TAG: Record<string, string> = {
  "Manual Time": "bg-blue-100 text-blue-700",
  Leave: "bg-red-100 text-red-700",
  "Half Day": "bg-yellow-100 text-yellow-700",
  "Sick Leave": "bg-cyan-100 text-cyan-700",
};
const STATUS_TAG: Record<string, string> = {
  Approved: "bg-green-100 text-green-700",
  Pending: "bg-yellow-100 text-yellow-700",
  Rejected: "bg-red-100 text-red-700",
};

export async function fetchRequests(): Promise<{ activeRequests: RequestRecord[]; pastRequests: RequestRecord[] }> {
  const { data } = await pageApiClient.get<{ activeRequests?: unknown; pastRequests?: unknown }>(
    "/organisation/requests-approvals/current-user",
  );
  return {
    activeRequests: Array.isArray(data?.activeRequests) ? (data.activeRequests as RequestRecord[]) : [],
    pastRequests: Array.isArray(data?.pastRequests) ? (data.pastRequests as RequestRecord[]) : [],
  };
}

const utcDate = (offsetDays = 0) => new Date(Date.now() + offsetDays * 86_400_000).toISOString().slice(0, 10);
const hhmm = (seconds: number) =>
  `${String(Math.floor(seconds / 3600)).padStart(2, "0")}:${String(Math.floor((seconds % 3600) / 60)).padStart(2, "0")}`;

function LeaveRequestForm({ onCreated, onDone }: { onCreated: () => void; onDone: () => void }) {
  const user = useAtomValue(userState);
  const target = useAtomValue(dailyTargetSecondsAtom);
  const [form, setForm] = useState<LeaveForm>({ type: "leave", date: "", startTime: "13:00", offSeconds: 0, remark: "" });
  const [error, setError] = useState("");
  const [phase, setPhase] = useState<"form" | "sending" | "done">("form");
  const maxOff = Math.floor(target / 2);

  const submit = async () => {
    const problem = leaveError(form, Boolean(user.userId));
    if (problem) {
      setError(problem);
      return;
    }
    setPhase("sending");
    try {
      await pageApiClient.post("/organisation/requests-approvals", leaveBody(form, user, target));
      setPhase("done");
      onCreated();
      setTimeout(onDone, 1500);
    } catch (failure) {
      console.error("Leave request failed:", failure);
      setError(requestFailure(failure, LEAVE_FAILURES));
      setPhase("form");
    }
  };

  const sick = form.type === "sick_leave";
  return (
    <div className="relative">
      {phase !== "form" && (
        <div className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-2 bg-white/80">
          {phase === "sending" ? (
            <>
              <Loader2 className="h-6 w-6 animate-spin" /> Creating your request...
            </>
          ) : (
            <>
              <CheckCircle2 className="h-8 w-8 text-green-600" /> Request Created Successfully
            </>
          )}
        </div>
      )}
      <div className={cn("grid gap-3", phase !== "form" && "blur-sm")}>
        {error && <p role="alert" className="rounded bg-red-50 p-2 text-sm text-red-700">{error}</p>}
        <label className="grid gap-1 text-sm">
          Request Type
          <select
            className="rounded border px-2 py-2"
            value={form.type}
            onChange={(e) => {
              const type = e.target.value as LeaveType;
              setForm((f) => ({ ...f, type, offSeconds: type === "half_day" ? maxOff : f.offSeconds }));
            }}
          >
            <option value="leave">Day Leave</option>
            <option value="half_day">Half Day</option>
            <option value="sick_leave">Sick Leave</option>
          </select>
        </label>
        <label className="grid gap-1 text-sm">
          Select Date
          <input
            type="date"
            className="rounded border px-2 py-2"
            min={sick ? utcDate(-7) : utcDate()}
            max={sick ? utcDate(7) : undefined}
            value={form.date}
            onChange={(e) => setForm((f) => ({ ...f, date: e.target.value }))}
          />
        </label>
        {form.type === "half_day" && (
          <>
            <label className="grid gap-1 text-sm">
              Start Time
              <input type="time" className="rounded border px-2 py-2" value={form.startTime} onChange={(e) => setForm((f) => ({ ...f, startTime: e.target.value }))} />
            </label>
            <div className="grid gap-1 text-sm">
              <span className="flex items-center gap-1">
                Off Hours
                <span title="Off Hours means the total number of hours you plan to leave the office during your half-day.">
                  <Info className="h-3 w-3" />
                </span>
              </span>
              <div className="flex items-center gap-2">
                <Button type="button" size="icon" variant="outline" aria-label="Fewer off hours" disabled={form.offSeconds <= 0} onClick={() => setForm((f) => ({ ...f, offSeconds: Math.max(0, f.offSeconds - 900) }))}>
                  −
                </Button>
                <span data-testid="off-hours">{hhmm(form.offSeconds)}</span>
                <Button type="button" size="icon" variant="outline" aria-label="More off hours" disabled={form.offSeconds >= maxOff} onClick={() => setForm((f) => ({ ...f, offSeconds: Math.min(maxOff, f.offSeconds + 900) }))}>
                  +
                </Button>
              </div>
            </div>
          </>
        )}
        <label className="grid gap-1 text-sm">
          Remarks
          <textarea
            className="rounded border px-2 py-2"
            placeholder="Add Remark here"
            value={form.remark}
            onChange={(e) => {
              setForm((f) => ({ ...f, remark: e.target.value }));
              if (error === "Remarks cannot exceed 250 characters.") setError("");
            }}
          />
          <span className="text-right text-xs text-muted-foreground">{form.remark.length} / 250</span>
        </label>
        <Button className="w-full" onClick={() => void submit()}>
          Create Leave
        </Button>
      </div>
    </div>
  );
}

export function MyRequestsPage() {
  const [rows, setRows] = useState<RequestRow[] | null>(null);
  const [error, setError] = useState("");
  const [type, setType] = useState("all");
  const [status, setStatus] = useState("all");
  const [ascending, setAscending] = useState(false);
  const [page, setPage] = useState(1);
  const [size, setSize] = useState(10);
  const [creating, setCreating] = useState(false);

  const load = useCallback(async () => {
    try {
      const { activeRequests, pastRequests } = await fetchRequests();
      setRows([...activeRequests, ...pastRequests].map(toRow));
      setError("");
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : "Failed to fetch requests.");
    }
  }, []);
  useEffect(() => void load(), [load]);

  const shown = useMemo(() => filterRows(rows ?? [], type, status, ascending), [rows, type, status, ascending]);
  const paged = pageOf(shown, page, size);

  if (rows === null && !error) {
    return (
      <div className="flex items-center gap-2 p-6 text-sm">
        <Loader2 className="h-4 w-4 animate-spin" /> Loading requests...
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-4 p-6">
      <div className="flex flex-wrap items-center gap-2">
        <Filter className="h-4 w-4" />
        <select aria-label="Request type" className="rounded border px-2 py-1 text-sm" value={type} onChange={(e) => (setType(e.target.value), setPage(1))}>
          <option value="all">All Request Types</option>
          {["Manual Time", "Leave", "Half Day", "Sick Leave"].map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>
        <Filter className="h-4 w-4" />
        <select aria-label="Status" className="rounded border px-2 py-1 text-sm" value={status} onChange={(e) => (setStatus(e.target.value), setPage(1))}>
          <option value="all">All Statuses</option>
          {["Approved", "Pending", "Rejected"].map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>
        <Button className="ml-auto" onClick={() => setCreating(true)}>
          <Plus className="h-4 w-4" /> Create Request
        </Button>
      </div>
      {error ? (
        <p role="alert" className="rounded bg-red-50 p-3 text-sm text-red-700">{error}</p>
      ) : (
        <div className="rounded-xl border">
          <table className="w-full table-fixed text-sm">
            <thead className="bg-muted text-left">
              <tr>
                <th className="w-[20%] p-2">
                  <button type="button" className="flex items-center gap-1" onClick={() => setAscending((a) => !a)}>
                    Requested On <ArrowDownUp className="h-3 w-3" />
                  </button>
                </th>
                <th className="w-[22%] p-2">Request Type</th>
                <th className="w-[16%] p-2">Requested For</th>
                <th className="w-[28%] p-2">Employee Remark</th>
                <th className="w-[14%] p-2 text-center">Action</th>
              </tr>
            </thead>
            <tbody>
              {paged.rows.length === 0 ? (
                <tr>
                  <td colSpan={5} className="p-4 text-center">
                    No data found
                  </td>
                </tr>
              ) : (
                paged.rows.map((r, i) => (
                  <tr key={`${r.requestedOn}-${i}`} className="border-t">
                    <td className="p-2">
                      <div>{r.date}</div>
                      <div className="text-xs text-muted-foreground">{r.time}</div>
                    </td>
                    <td className="p-2">
                      <span className={cn("rounded px-2 py-0.5 text-xs", TYPE_TAG[r.type] ?? "bg-gray-100 text-gray-700")}>{r.type}</span>
                      {r.isManual && (
                        <div className="mt-1 flex flex-wrap gap-1 text-xs">
                          {r.range !== "-" && (
                            <span className="flex items-center gap-1 rounded bg-blue-50 px-1 text-blue-700">
                              <Clock3 className="h-3 w-3" /> {r.range}
                            </span>
                          )}
                          <span className="rounded bg-gray-100 px-1">{r.duration}</span>
                        </div>
                      )}
                    </td>
                    <td className="p-2">
                      {r.requestedFor}
                      {r.halfDayHours && <span className="ml-1 rounded bg-gray-100 px-1 text-xs">{r.halfDayHours}</span>}
                    </td>
                    <td className="truncate p-2" title={r.remark}>
                      {r.remark}
                    </td>
                    <td className="p-2 text-center">
                      <span className={cn("rounded px-2 py-0.5 text-xs", STATUS_TAG[r.status] ?? "bg-gray-100 text-gray-700")}>{r.status}</span>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
          <Pager page={paged.current} pages={paged.pages} size={size} onPage={setPage} onSize={(n) => (setSize(n), setPage(1))} />
        </div>
      )}
      <Dialog open={creating} onOpenChange={setCreating}>
        <DialogContent className="max-w-md">
          <DialogTitle>Create Request</DialogTitle>
          {creating && <LeaveRequestForm onCreated={() => void load()} onDone={() => setCreating(false)} />}
        </DialogContent>
      </Dialog>
    </div>
  );
}

// The page of "/": the tracker card, the picker, "Assigned Tasks" and "Recent Sessions".
import { useAtom, useAtomValue } from "jotai";
import { Clock3 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { userState } from "@/auth/session";
import { cn } from "@/lib/utils";
import { cut, formatLastTracked } from "./format";
import { ProjectTaskPicker, SelectButton, StopTrackingFirstDialog, type AssignedTask } from "./ProjectTaskPicker";
import { readRecentSessions, recordSessionFor, type RecentSession } from "./recentSessions";
import { activeTaskState, trackingStatusAtom } from "./state";
import { TrackerComponent } from "./TrackerComponent";

function AssignedTasks({ tasks }: { tasks: AssignedTask[] | null }) {
  const [activeTask, setActiveTask] = useAtom(activeTaskState);
  const status = useAtomValue(trackingStatusAtom);
  const [blocked, setBlocked] = useState("");
  return (
    <section>
      <h3 className="mb-2 text-sm font-semibold uppercase">Assigned Tasks</h3>
      <div className="max-h-64 overflow-y-auto rounded-lg border p-2" data-testid="assigned-tasks">
        {tasks === null ? (
          <p className="text-sm text-muted-foreground">Loading tasks…</p>
        ) : (
          tasks.map((t) => {
            const selected =
              activeTask?.taskName === t.taskName &&
              activeTask.projectName === t.projectName &&
              activeTask.taskId === t.taskId &&
              activeTask.projectId === t.projectId;
            return (
              <div
                key={`${String(t.projectId)}-${String(t.taskId)}`}
                className={cn("group flex items-center justify-between rounded px-2 py-1", selected && "bg-accent")}
              >
                <div className="min-w-0 text-sm">
                  <p title={t.taskName}>{cut(t.taskName, 35)}</p>
                  <p className="text-xs text-muted-foreground">{cut(t.projectName, 35)}</p>
                </div>
                <SelectButton
                  selected={selected}
                  onSelect={() =>
                    status !== "notTracking"
                      ? setBlocked("You cannot switch tasks while tracking is active. Please stop tracking first.")
                      : setActiveTask({ ...t })
                  }
                />
              </div>
            );
          })
        )}
      </div>
      <StopTrackingFirstDialog text={blocked} onClose={() => setBlocked("")} />
    </section>
  );
}

function RecentSessions({ sessions }: { sessions: RecentSession[] }) {
  return (
    <section>
      <h3 className="mb-2 text-sm font-semibold uppercase">Recent Sessions</h3>
      <div className="max-h-64 overflow-y-auto rounded-lg border p-2" data-testid="recent-sessions">
        {sessions.length === 0 ? (
          <p className="text-sm text-muted-foreground">No sessions yet.</p>
        ) : (
          sessions.map((s) => (
            <div key={s.id} className="flex items-center justify-between px-2 py-1 text-sm">
              <div className="min-w-0">
                <p title={s.taskName}>{cut(s.taskName, 35)}</p>
                <p className="text-xs text-muted-foreground" title={s.projectName}>
                  {cut(s.projectName, 35)}
                </p>
              </div>
              <span className="flex items-center gap-1 text-xs text-muted-foreground">
                <Clock3 className="h-3 w-3" />
                {formatLastTracked(s.workedOn * 1000)}
              </span>
            </div>
          ))
        )}
      </div>
    </section>
  );
}

export function TrackingPage() {
  const user = useAtomValue(userState);
  const userId = user.userId === undefined || user.userId === null ? "" : String(user.userId);
  const [tasks, setTasks] = useState<AssignedTask[] | null>(null);
  const [sessions, setSessions] = useState<RecentSession[]>([]);

  useEffect(() => setSessions(readRecentSessions(userId)), [userId]);

  const recordSession = useCallback(
    (taskName: string, projectName: string, taskId: unknown, projectId: unknown) => {
      const next = recordSessionFor(userId, taskName, projectName, taskId, projectId);
      if (next) setSessions(next);
    },
    [userId],
  );

  return (
    <div className="flex flex-col gap-6 p-6">
      <TrackerComponent recordSession={recordSession} />
      <div className="flex gap-6">
        <div className="w-[65%] min-w-0">
          <ProjectTaskPicker onTasks={setTasks} />
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-6">
          <AssignedTasks tasks={tasks} />
          <RecentSessions sessions={sessions} />
        </div>
      </div>
    </div>
  );
}

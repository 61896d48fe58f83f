// The project and task picker of the Tracking page.
import { useAtom, useAtomValue } from "jotai";
import { Check } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";

import { pageApiClient } from "@/auth/api";
import { CACHE_PATHS, fetchWithCache } from "@/auth/serverData";
import { Button } from "@/components/ui/button";
import { cn, textOf } from "@/lib/utils";
import { MessageDialog } from "./ErrorPopup";
import { cut, formatTaskTime } from "./format";
import { activeTaskState, trackingStatusAtom } from "./state";

export interface Task {
  id: unknown;
  taskName: string;
  timeSpent?: number;
}

export interface Project {
  id: unknown;
  projectName: string;
  isArchived?: boolean;
  tasks?: Task[];
}

export interface AssignedTask {
  taskName: string;
  taskId: unknown;
  projectName: string;
  projectId: unknown;
}

// The server's list with every name as text (a missing name must not break the picker).
function projectsFrom(list: unknown): Project[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null)
    .map((p) => ({
      ...p,
      id: p.id,
      projectName: textOf(p.projectName),
      isArchived: Boolean(p.isArchived),
      tasks: (Array.isArray(p.tasks) ? p.tasks : [])
        .filter((t): t is Record<string, unknown> => typeof t === "object" && t !== null)
        .map((t) => ({ ...t, id: t.id, taskName: textOf(t.taskName), timeSpent: Number(t.timeSpent) || 0 })),
    }));
}

type NameOrder = "asc" | "desc" | null;

// The list in its own order until a header asks for names; archived projects stay last.
function orderByName<T>(list: T[], name: (item: T) => string, order: NameOrder, last?: (item: T) => boolean): T[] {
  if (!order) return list;
  const sign = order === "asc" ? 1 : -1;
  return [...list].sort((a, b) => Number(last?.(a) ?? false) - Number(last?.(b) ?? false) || sign * name(a).localeCompare(name(b)));
}

const nextOrder = (order: NameOrder): NameOrder => (order === "asc" ? "desc" : "asc");

// Non-archived projects first; with a search text, projects whose name matches keep all
// their tasks, the others only their matching tasks (or go).
export function filterProjects(projects: Project[], search: string): Project[] {
  const ordered = [...projects.filter((p) => !p.isArchived), ...projects.filter((p) => p.isArchived)];
  const text = search.trim().toLowerCase();
  if (!text) return ordered;
  const out: Project[] = [];
  for (const project of ordered) {
    if (project.projectName.toLowerCase().includes(text)) out.push(project);
    else {
      const tasks = (project.tasks ?? []).filter((t) => t.taskName.toLowerCase().includes(text));
      if (tasks.length > 0) out.push({ ...project, tasks });
    }
  }
  return out;
}

export function assignedTasks(projects: Project[]): AssignedTask[] {
  return projects
    .filter((p) => !p.isArchived)
    .flatMap((p) =>
      (p.tasks ?? []).map((t) => ({ taskName: t.taskName, taskId: t.id, projectName: p.projectName, projectId: p.id })),
    );
}

export function StopTrackingFirstDialog({ text, onClose }: { text: string; onClose: () => void }) {
  return <MessageDialog title="Stop Tracking First" text={text} onClose={onClose} />;
}

// "Selected" for the selected task, else "Select" shown on hover.
export function SelectButton({ selected, onSelect }: { selected: boolean; onSelect: () => void }) {
  if (selected)
    return (
      <Button size="sm" disabled>
        Selected
      </Button>
    );
  return (
    <Button size="sm" variant="outline" className="opacity-0 group-hover:opacity-100 focus:opacity-100" onClick={onSelect}>
      Select
    </Button>
  );
}

const PICKER_BLOCKED = "Please stop tracking before switching projects or tasks.";

export function ProjectTaskPicker({ onTasks }: { onTasks: (tasks: AssignedTask[]) => void }) {
  const [projects, setProjects] = useState<Project[]>([]);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [search, setSearch] = useState("");
  const [shownId, setShownId] = useState<unknown>(null);
  const [projectOrder, setProjectOrder] = useState<NameOrder>(null);
  const [taskOrder, setTaskOrder] = useState<NameOrder>(null);
  const [blocked, setBlocked] = useState("");
  const [activeTask, setActiveTask] = useAtom(activeTaskState);
  const status = useAtomValue(trackingStatusAtom);

  useEffect(() => {
    fetchWithCache<{ projects?: Project[] }>("projects", () => pageApiClient.get(CACHE_PATHS.projects))
      .then(({ data }) => {
        const list = projectsFrom(data?.projects);
        setProjects(list);
        onTasks(assignedTasks(list));
      })
      .catch((error) => {
        console.error("❌ Failed to fetch projects:", error);
        toast.error("Failed to fetch projects");
        setFailed(true);
      })
      .finally(() => setLoading(false));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const filtered = useMemo(() => filterProjects(projects, search), [projects, search]);
  const sorted = useMemo(
    () => orderByName(filtered, (p) => p.projectName, projectOrder, (p) => Boolean(p.isArchived)),
    [filtered, projectOrder],
  );

  // The first project is shown whenever the list changes; while searching, the first one
  // with a matching task.
  useEffect(() => {
    if (search.trim()) {
      const text = search.trim().toLowerCase();
      const match = filtered.find((p) => (p.tasks ?? []).some((t) => t.taskName.toLowerCase().includes(text)));
      if (match) setShownId(match.id);
    } else setShownId(filterProjects(projects, "")[0]?.id ?? null);
  }, [projects, filtered, search]);

  const shown = filtered.find((p) => p.id === shownId) ?? null;
  const tasks = useMemo(() => {
    const text = search.trim().toLowerCase();
    const list = (shown?.tasks ?? []).filter((t) => !text || t.taskName.toLowerCase().includes(text));
    return orderByName(list, (t) => t.taskName, taskOrder);
  }, [shown, search, taskOrder]);

  if (loading) return <p className="p-4 text-sm text-muted-foreground">Loading projects...</p>;
  if (failed) return <p className="p-4 text-sm text-destructive">Failed to fetch projects</p>;

  const locked = status !== "notTracking";
  return (
    <div className="flex flex-col gap-3">
      <label className="flex flex-col gap-1 text-sm font-medium">
        Search for Projects &amp; Tasks
        <input
          className="rounded-md border px-3 py-2 font-normal"
          placeholder="Search projects and tasks here"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </label>
      <div className="flex gap-3">
        <table className="w-2/5 text-sm">
          <thead>
            <tr>
              <th className="cursor-pointer text-left" onClick={() => setProjectOrder(nextOrder)}>
                Projects
              </th>
            </tr>
          </thead>
          <tbody>
            {sorted.length === 0 ? (
              <tr>
                <td>No projects found.</td>
              </tr>
            ) : (
              sorted.map((p) => (
                <tr
                  key={String(p.id)}
                  data-selected={p.id === shownId || undefined}
                  className={cn("cursor-pointer", p.id === shownId && "bg-accent")}
                  onClick={() => (locked ? setBlocked(PICKER_BLOCKED) : setShownId(p.id))}
                >
                  <td title={p.projectName.length > 35 ? p.projectName : undefined} className="px-2 py-1">
                    {cut(p.projectName, 35)}
                    {p.id === shownId && <Check className="ml-1 inline h-3 w-3" />}
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
        <table className="w-3/5 text-sm">
          <thead>
            <tr>
              <th className="cursor-pointer text-left" onClick={() => setTaskOrder(nextOrder)}>
                Tasks
              </th>
            </tr>
          </thead>
          <tbody>
            {tasks.length === 0 ? (
              <tr>
                <td>No tasks found.</td>
              </tr>
            ) : (
              tasks.map((t) => {
                const selected = activeTask?.taskName === t.taskName && activeTask?.projectName === shown?.projectName;
                const time = formatTaskTime(t.timeSpent ?? 0);
                return (
                  <tr key={String(t.id)} className="group">
                    <td className="px-2 py-1" title={t.taskName.length > 35 ? t.taskName : undefined}>
                      {cut(t.taskName, 35, 30)}
                    </td>
                    <td className="px-2 py-1 text-muted-foreground">{time !== "0m" ? time : ""}</td>
                    <td className="px-2 py-1 text-right">
                      <SelectButton
                        selected={selected}
                        onSelect={() =>
                          locked
                            ? setBlocked(PICKER_BLOCKED)
                            : setActiveTask({
                                taskName: t.taskName,
                                projectName: shown!.projectName,
                                projectId: shown!.id,
                                taskId: t.id,
                              })
                        }
                      />
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
      <StopTrackingFirstDialog text={blocked} onClose={() => setBlocked("")} />
    </div>
  );
}

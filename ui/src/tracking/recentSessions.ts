// The last ten tasks the user tracked, newest first, kept per user.
export interface RecentSession {
  id: number;
  taskName: string;
  projectName: string;
  taskId: unknown;
  projectId: unknown;
  workedOn: number;
}

export const recentSessionsKey = (userId: string) => `recentSessions_${userId}`;

export function readRecentSessions(userId: string): RecentSession[] {
  if (!userId) return [];
  try {
    const list = JSON.parse(localStorage.getItem(recentSessionsKey(userId)) ?? "[]");
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// The list after tracking `taskName` in `projectName` now.
export function withSession(
  list: RecentSession[],
  taskName: string,
  projectName: string,
  taskId: unknown,
  projectId: unknown,
  now = Date.now(),
): RecentSession[] {
  const first = list[0];
  if (first && first.taskName === taskName && first.projectName === projectName) {
    return [{ ...first, workedOn: Math.floor(now / 1000) }, ...list.slice(1)];
  }
  const entry: RecentSession = {
    id: now,
    taskName,
    projectName,
    taskId: taskId ?? null,
    projectId: projectId ?? null,
    workedOn: Math.floor(now / 1000),
  };
  return [entry, ...list].slice(0, 10);
}

export function recordSessionFor(
  userId: string,
  taskName: string,
  projectName: string,
  taskId: unknown,
  projectId: unknown,
): RecentSession[] | null {
  if (!userId) return null;
  const next = withSession(readRecentSessions(userId), taskName, projectName, taskId, projectId);
  localStorage.setItem(recentSessionsKey(userId), JSON.stringify(next));
  return next;
}

// A per-user switch of the Settings page; false when missing or unreadable.
export function readSwitch(key: string, userId: string): boolean {
  try {
    return JSON.parse(localStorage.getItem(`${key}_${userId}`) ?? "false") === true;
  } catch {
    return false;
  }
}

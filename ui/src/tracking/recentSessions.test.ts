import { describe, expect, it } from "vitest";

import { withSession } from "./recentSessions";

describe("recent sessions", () => {
  it("tracking the same task again refreshes its entry; an eleventh task drops the oldest", () => {
    let list = withSession([], "T1", "P", 1, 2, 1_000_000);
    list = withSession(list, "T1", "P", 1, 2, 5_000_000);
    expect(list).toEqual([{ id: 1_000_000, taskName: "T1", projectName: "P", taskId: 1, projectId: 2, workedOn: 5000 }]);
    for (let i = 2; i <= 11; i += 1) list = withSession(list, `T${i}`, "P", undefined, undefined, i * 1_000_000);
    expect(list).toHaveLength(10);
    expect(list[0]).toMatchObject({ taskName: "T11", taskId: null, projectId: null });
    expect(list.map((s) => s.taskName)).not.toContain("T1");
    // The same task in another project is a new entry.
    expect(withSession(list, "T11", "Q", 1, 2)).toHaveLength(10);
    expect(withSession(list, "T11", "Q", 1, 2)[0]!.projectName).toBe("Q");
  });
});

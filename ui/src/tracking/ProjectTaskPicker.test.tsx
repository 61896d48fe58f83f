import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { mount, settle, signedInAtoms, trackingShell, withFakeClock } from "@/testing/tracking";
import { ProjectTaskPicker } from "./ProjectTaskPicker";

// The server's order, an archived project in the middle, and names the server left out.
const PROJECTS = [
  { id: 1, projectName: "Zeta", tasks: [{ id: 11, taskName: "write" }, { id: 12, taskName: null }, { id: 13, taskName: "audit" }] },
  { id: 2, projectName: "Old", isArchived: true, tasks: [{ id: 21, taskName: "gone" }] },
  { id: 3, projectName: null, tasks: null },
  { id: 4, projectName: "Alpha", tasks: [{ id: 41 }] },
];

async function open() {
  const shell = trackingShell();
  shell.fake.answer("get_projects_cache", JSON.stringify({ projects: PROJECTS }));
  const onTasks = vi.fn();
  await mount(signedInAtoms(), <ProjectTaskPicker onTasks={onTasks} />);
  await settle();
  return { onTasks };
}

const tables = () => screen.getAllByRole("table");
const rowsOf = (table: HTMLElement) => within(table).getAllByRole("row").slice(1).map((r) => r.textContent?.replace(/Selected|Select/g, "") ?? "");
const projectRows = () => rowsOf(tables()[0]!);
const taskRows = () => rowsOf(tables()[1]!);
const clickHeader = (name: string) => act(async () => void fireEvent.click(screen.getByRole("columnheader", { name })));

withFakeClock();

describe("project and task picker", () => {
  it("keeps the server's order with archived projects last, highlights the top row and survives missing names", async () => {
    const { onTasks } = await open();
    expect(projectRows()).toEqual(["Zeta", "", "Alpha", "Old"]);
    expect(tables()[0]!.querySelector("[data-selected]")?.textContent).toBe("Zeta");
    expect(taskRows()).toEqual(["write", "", "audit"]);
    expect(onTasks).toHaveBeenCalledWith([
      { taskName: "write", taskId: 11, projectName: "Zeta", projectId: 1 },
      { taskName: "", taskId: 12, projectName: "Zeta", projectId: 1 },
      { taskName: "audit", taskId: 13, projectName: "Zeta", projectId: 1 },
      { taskName: "", taskId: 41, projectName: "Alpha", projectId: 4 },
    ]);
  });

  it("sorts by name only when a header is clicked, each click turning the order", async () => {
    await open();
    await clickHeader("Projects");
    expect(projectRows()).toEqual(["", "Alpha", "Zeta", "Old"]);
    await clickHeader("Projects");
    expect(projectRows()).toEqual(["Zeta", "Alpha", "", "Old"]);
    await clickHeader("Tasks");
    expect(taskRows()).toEqual(["", "audit", "write"]);
  });

  it("searches through projects and tasks without names", async () => {
    await open();
    await act(async () => void fireEvent.change(screen.getByPlaceholderText("Search projects and tasks here"), { target: { value: "AUD" } }));
    expect(projectRows()).toEqual(["Zeta"]);
    expect(taskRows()).toEqual(["audit"]);
  });
});

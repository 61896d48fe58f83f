import { afterEach, describe, expect, it, vi } from "vitest";

import { emitToAllWindows, invoke, listen, setTransport } from "./index";
import { FakeTransport } from "./fake";
import { WebKitTransport } from "./webkit";

// A stand-in for the global object the shell injects.
function stubShell(answer: (command: string, args: unknown) => Promise<unknown>) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  return {
    invoke: vi.fn(answer),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    }),
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
  };
}

afterEach(() => {
  setTransport(undefined);
  delete window.vlShell;
});

describe("WebKitTransport", () => {
  it("hands each call to the shell's global object as it stands", async () => {
    const shell = stubShell(async () => null);
    const transport = new WebKitTransport(shell);
    await transport.invoke("save_task", { taskId: 7, taskName: "Write" });
    await transport.invoke("get_app_version", {});
    expect(shell.invoke.mock.calls).toEqual([
      ["save_task", { taskId: 7, taskName: "Write" }],
      ["get_app_version", {}],
    ]);
  });

  it.each([
    ["text", "1.0.8"],
    ["null", null],
    ["zero", 0],
    ["false", false],
    ["list", [1, 2]],
    ["object", { session_id: "s1" }],
  ])("resolves with the answer (%s)", async (_name, value) => {
    const transport = new WebKitTransport(stubShell(async () => value));
    await expect(transport.invoke("c", {})).resolves.toEqual(value);
  });

  it.each([
    ["an error text", () => Promise.reject("Not currently tracking"), "Not currently tracking"],
    ["an Error", () => Promise.reject(new Error("channel closed")), "channel closed"],
    ["a thrown object", () => Promise.reject({ code: 5 }), '{"code":5}'],
  ])("rejects with the error text on %s", async (_name, answer, text) => {
    const transport = new WebKitTransport(stubShell(answer));
    await expect(transport.invoke("c", {})).rejects.toBe(text);
  });

  it("hears the events the shell delivers, until it stops listening", () => {
    const shell = stubShell(async () => null);
    const transport = new WebKitTransport(shell);
    const seen: unknown[] = [];
    const unlisten = transport.listen("tracking-status", (p) => seen.push(p));
    transport.listen("other", () => seen.push("wrong event"));

    shell.emit("tracking-status", { status: "active" });
    unlisten();
    shell.emit("tracking-status", { status: "stopped" });
    shell.emit("unheard", 1);

    expect(seen).toEqual([{ status: "active" }]);
  });
});

describe("invoke and listen", () => {
  it("use the shell's global object when the page runs in the shell", async () => {
    const shell = stubShell(async () => "1.0.8");
    window.vlShell = shell;
    await expect(invoke("get_app_version")).resolves.toBe("1.0.8");
    expect(shell.invoke).toHaveBeenCalledWith("get_app_version", {});
  });

  it("reject every command outside the shell", async () => {
    await expect(invoke("get_app_version")).rejects.toBe(
      "Native bridge unavailable: get_app_version",
    );
  });

  it("keep other handlers running when one throws, and unlisten only its own", () => {
    const fake = new FakeTransport();
    setTransport(fake);
    const seen: string[] = [];
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const handler = (p: unknown) => seen.push(String(p));
    const first = listen("db-ready", handler);
    listen("db-ready", () => {
      throw new Error("bad handler");
    });
    listen("db-ready", handler);

    fake.emit("db-ready", "a");
    first();
    fake.emit("db-ready", "b");

    expect(seen).toEqual(["a", "a", "b"]);
    expect(error).toHaveBeenCalledTimes(2);
    error.mockRestore();
  });
});

describe("FakeTransport", () => {
  it("answers scripted values, functions and failures, and records every call", async () => {
    const fake = new FakeTransport()
      .answer("get_app_version", "1.0.8")
      .answer("add", (args: Record<string, unknown>) => (args.a as number) + (args.b as number))
      .answer("later", async () => ({ done: true }))
      .answer("nothing", undefined)
      .fail("stop_tracking", "Not currently tracking");
    setTransport(fake);

    await expect(invoke("get_app_version")).resolves.toBe("1.0.8");
    await expect(invoke("add", { a: 2, b: 3 })).resolves.toBe(5);
    await expect(invoke("later")).resolves.toEqual({ done: true });
    await expect(invoke("nothing")).resolves.toBeNull();
    await expect(invoke("stop_tracking")).rejects.toBe("Not currently tracking");
    await expect(invoke("unknown_cmd")).rejects.toBe("No answer scripted for unknown_cmd");

    expect(fake.calls.map((c) => c.command)).toEqual([
      "get_app_version",
      "add",
      "later",
      "nothing",
      "stop_tracking",
      "unknown_cmd",
    ]);
    expect(fake.callsOf("add")).toEqual([{ a: 2, b: 3 }]);
  });

  it("carries arguments as JSON, as the real bridge does", async () => {
    const fake = new FakeTransport().answer("save", (args: unknown) => args);
    const when = new Date(Date.UTC(2026, 0, 2));
    const args = { when, skipped: undefined, list: [1] };
    const answer = await fake.invoke("save", args);
    args.list.push(2);

    expect(answer).toEqual({ when: "2026-01-02T00:00:00.000Z", list: [1] });
    expect(fake.callsOf("save")).toEqual([{ when: "2026-01-02T00:00:00.000Z", list: [1] }]);
  });

  it("turns a thrown Error into its message", async () => {
    const fake = new FakeTransport().answer("x", () => {
      throw new Error("Incorrect password.");
    });
    await expect(fake.invoke("x", {})).rejects.toBe("Incorrect password.");
  });
});

describe("events between windows", () => {
  it("deliver a page's event to itself and, through shared storage, to the other windows", () => {
    setTransport(new FakeTransport());
    const heard: unknown[] = [];
    const off = listen("tracking-stopped", (payload) => heard.push(payload));

    emitToAllWindows("tracking-stopped", { by: "this window" });
    expect(localStorage.getItem("vlPageEvent")).toBeNull();

    // What another window's write looks like here.
    const other = JSON.stringify({ event: "tracking-stopped", payload: null, nonce: "1" });
    window.dispatchEvent(new StorageEvent("storage", { key: "vlPageEvent", newValue: other }));
    // Its removal, unrelated keys and foreign text are not events.
    window.dispatchEvent(new StorageEvent("storage", { key: "vlPageEvent", newValue: null }));
    window.dispatchEvent(new StorageEvent("storage", { key: "userSettings", newValue: other }));
    window.dispatchEvent(new StorageEvent("storage", { key: "vlPageEvent", newValue: "{not json" }));
    expect(heard).toEqual([{ by: "this window" }, null]);

    off();
    window.dispatchEvent(new StorageEvent("storage", { key: "vlPageEvent", newValue: other }));
    expect(heard).toHaveLength(2);
  });
});

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { pageLocation } from "@/app/location";
import { fakeShell, type FakeShell } from "@/testing/shell";
import { startApiServer } from "@/testing/server";
import { getStoredAccessToken, isTokenExpiringSoon, pageApiClient } from "./api";

const USER = { userId: 5, fullName: "Ada", email: "ada@example.com", organisationId: 1 };
const refreshed = (token: string) => ({
  success: true,
  mode: "online",
  user: USER,
  access_token: token,
  refresh_token: "refresh-2",
  expires_in: 3600,
});

let server: Awaited<ReturnType<typeof startApiServer>>;
let reloads: string[];

beforeAll(async () => {
  server = await startApiServer({});
});
afterAll(() => server.close());

beforeEach(() => {
  localStorage.clear();
  server.requests.length = 0;
  for (const key of Object.keys(server.routes)) delete server.routes[key];
  reloads = [];
  vi.spyOn(pageLocation, "reloadAt").mockImplementation((path) => void reloads.push(path));
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  setTransport(undefined);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function shellWith(store: Record<string, unknown>, reachable = true): FakeShell {
  const shell = fakeShell(store);
  shell.fake
    .answer("set_login_status", null)
    .answer("set_access_token", null)
    .answer("test_network_status", { is_online: reachable, api_reachable: reachable });
  setTransport(shell.fake);
  return shell;
}

const HOUR = 3_600_000;

describe("isTokenExpiringSoon", () => {
  const now = Date.UTC(2026, 11, 14, 12);
  it.each([
    ["no expiry", undefined, true],
    ["exactly five minutes ahead", now + 300_000, false],
    ["4:59 ahead", now + 299_000, true],
    ["an hour ahead", now + HOUR, false],
    ["past", now - 1, true],
  ])("%s: %s", async (_name, expiry, soon) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    shellWith(expiry === undefined ? {} : { expiry });
    expect(await isTokenExpiringSoon()).toBe(soon);
  });

  it("counts an unreadable store as expiring", async () => {
    shellWith({ expiry: Date.now() + HOUR }).fake.fail("plugin:store|get", "broken");
    expect(await isTokenExpiringSoon()).toBe(true);
  });
});

describe("getStoredAccessToken", () => {
  it("takes the store, then local storage, then the native session, then a recovery", async () => {
    const shell = shellWith({ accessToken: "from-store" });
    localStorage.setItem("token", "from-local");
    expect(await getStoredAccessToken()).toBe("from-store");
    shell.store.delete("accessToken");
    expect(await getStoredAccessToken()).toBe("from-local");
    localStorage.removeItem("token");
    shell.fake.answer("get_desktop_auth_status", { success: true, access_token: "from-native" });
    expect(await getStoredAccessToken()).toBe("from-native");
    shell.fake
      .answer("get_desktop_auth_status", { success: false })
      .answer("refresh_desktop_tokens", refreshed("recovered"));
    expect(await getStoredAccessToken()).toBe("recovered");
    expect(shell.store.get("accessToken")).toBe("recovered");
  });

  it.each([
    ["fails", (s: FakeShell) => s.fake.fail("refresh_desktop_tokens", "No refresh token"), "Access token not found and recovery failed. Please login again."],
    ["answers without success", (s: FakeShell) => s.fake.answer("refresh_desktop_tokens", { success: false }), "Access token not found"],
  ])("fails when the recovery %s", async (_name, script, text) => {
    const shell = shellWith({});
    shell.fake.fail("get_desktop_auth_status", "none");
    script(shell);
    await expect(getStoredAccessToken()).rejects.toThrow(text);
  });
});

describe("pageApiClient", () => {
  it("sends the bearer token with JSON and credentials", async () => {
    shellWith({ accessToken: "t-1", expiry: Date.now() + HOUR });
    server.routes["POST /items"] = { body: { id: 1 } };
    const answer = await pageApiClient.post(`${server.base}/items`, { a: 1 });
    expect(answer.data).toEqual({ id: 1 });
    expect(server.requests[0]!.headers.authorization).toBe("Bearer t-1");
    expect(server.requests[0]!.headers["content-type"]).toContain("application/json");
    expect(server.requests[0]!.body).toEqual({ a: 1 });
  });

  it("refreshes once for requests issued together while the token expires; both carry the new token", async () => {
    const shell = shellWith({ accessToken: "old", expiry: Date.now() + 60_000 });
    let refreshes = 0;
    shell.fake.answer("refresh_desktop_tokens", async () => {
      refreshes += 1;
      await new Promise((resolve) => setTimeout(resolve, 20));
      return refreshed("new");
    });
    server.routes["GET /a"] = { body: 1 };
    server.routes["GET /b"] = { body: 2 };
    await Promise.all([pageApiClient.get(`${server.base}/a`), pageApiClient.get(`${server.base}/b`)]);
    expect(refreshes).toBe(1);
    expect(server.requests.map((r) => r.headers.authorization)).toEqual(["Bearer new", "Bearer new"]);
    expect(shell.store.get("expiry")).toBeGreaterThan(Date.now() + HOUR - 5000);
    expect(shell.fake.callsOf("set_access_token")).toEqual([{ accessToken: "new" }]);
  });

  it("replays a request once after a 401, and a second 401 reaches the caller", async () => {
    const shell = shellWith({ accessToken: "stale", expiry: Date.now() + HOUR });
    shell.fake.answer("refresh_desktop_tokens", refreshed("fresh"));
    let calls = 0;
    server.routes["GET /once"] = () => (++calls === 1 ? { status: 401 } : { body: "ok" });
    expect((await pageApiClient.get(`${server.base}/once`)).data).toBe("ok");
    expect(server.requests.map((r) => r.headers.authorization)).toEqual(["Bearer stale", "Bearer fresh"]);

    server.requests.length = 0;
    server.routes["GET /never"] = { status: 401, body: { message: "no" } };
    await expect(pageApiClient.get(`${server.base}/never`)).rejects.toMatchObject({ response: { status: 401 } });
    expect(server.requests).toHaveLength(2);
    expect(reloads).toEqual([]);
  });

  it("without expiry and without native tokens: clears the layers and reloads at /signin", async () => {
    const shell = shellWith({ accessToken: "a", refreshToken: "r", user: { userId: 5 } });
    shell.fake.fail("refresh_desktop_tokens", "No refresh token available").fail("get_desktop_auth_status", "none");
    localStorage.setItem("token", "a");
    localStorage.setItem("authData", "{}");
    server.routes["GET /x"] = { body: null };
    await pageApiClient.get(`${server.base}/x`);
    expect(reloads[0]).toBe("/signin");
    expect(shell.store.has("accessToken")).toBe(false);
    expect(shell.store.has("refreshToken")).toBe(false);
    expect(shell.store.get("user")).toEqual({ userId: 5 });
    expect(localStorage.getItem("token")).toBeNull();
    expect(localStorage.getItem("authData")).toBeNull();
    // The request still went out.
    expect(server.requests).toHaveLength(1);
  });

  it("a refresh that fails while the server is unreachable keeps the session and stays on the page", async () => {
    const shell = shellWith({ accessToken: "a", expiry: Date.now() - 1 }, false);
    shell.fake.fail("refresh_desktop_tokens", "Network error");
    localStorage.setItem("authData", "{}");
    server.routes["GET /x"] = { body: null };
    await pageApiClient.get(`${server.base}/x`);
    expect(reloads).toEqual([]);
    expect(shell.store.get("accessToken")).toBe("a");
    expect(localStorage.getItem("authData")).toBe("{}");
    expect(server.requests[0]!.headers.authorization).toBeUndefined();
  });
});

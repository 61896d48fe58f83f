import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { FakeTransport } from "@/bridge/fake";
import { clearCache, fetchWithCache, isCacheValid } from "./serverData";

const reachable = (up: boolean) => ({ is_online: up, api_reachable: up });

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("fetchWithCache", () => {
  it("fetches from the server when it is reachable and caches the answer", async () => {
    const fake = new FakeTransport()
      .answer("test_network_status", reachable(true))
      .answer("save_projects_cache", "saved");
    setTransport(fake);
    const result = await fetchWithCache("projects", async () => ({ data: [{ id: 1 }] }), { userId: 7 });
    expect(result).toEqual({ data: [{ id: 1 }], source: "api", cached: true });
    expect(fake.callsOf("save_projects_cache")).toEqual([{ userId: 7, jsonData: '[{"id":1}]' }]);
  });

  it("serves the server's answer even when caching it fails", async () => {
    const fake = new FakeTransport()
      .answer("test_network_status", reachable(true))
      .fail("save_me_cache", "database locked");
    setTransport(fake);
    expect((await fetchWithCache("me", async () => ({ data: { a: 1 } }), { userId: 7 })).source).toBe("api");
  });

  it.each([
    ["the server is unreachable", reachable(false), null],
    ["the network check fails", "fail", null],
    ["the server refuses", reachable(true), new Error("Request failed with status code 500")],
  ])("serves the cache when %s", async (_name, status, fetchError) => {
    const fake = new FakeTransport().answer("get_me_cache", '{"name":"cached"}');
    if (status === "fail") fake.fail("test_network_status", "bridge down");
    else fake.answer("test_network_status", status);
    setTransport(fake);
    const fetcher = vi.fn(async () => {
      if (fetchError) throw fetchError;
      return { data: "unused" };
    });
    expect(await fetchWithCache("me", fetcher, { userId: 7 })).toEqual({
      data: { name: "cached" },
      source: "cache",
      cached: true,
    });
    expect(fetcher).toHaveBeenCalledTimes(fetchError ? 1 : 0);
  });

  it.each([
    ["no cached copy", (f: FakeTransport) => f.answer("get_breaks_cache", null), "Failed to load breaks: No cached data available for breaks. Please connect to the internet."],
    ["an empty copy", (f: FakeTransport) => f.answer("get_breaks_cache", ""), "Failed to load breaks: No cached data available for breaks. Please connect to the internet."],
    ["a native failure", (f: FakeTransport) => f.fail("get_breaks_cache", "Failed to load /breaks cache: disk"), "Failed to load breaks: Failed to load /breaks cache: disk"],
    ["unreadable text", (f: FakeTransport) => f.answer("get_breaks_cache", "{oops"), "Failed to load breaks: "],
  ])("fails with %s", async (_name, script, text) => {
    const fake = new FakeTransport().answer("test_network_status", reachable(false));
    script(fake);
    setTransport(fake);
    await expect(fetchWithCache("breaks", async () => ({ data: 1 }), { userId: 7 })).rejects.toThrow(text);
  });

  it("takes the user id from the stored session, as a number", async () => {
    const fake = new FakeTransport().answer("test_network_status", reachable(false)).answer("get_me_cache", "1");
    setTransport(fake);
    await expect(fetchWithCache("me", async () => ({ data: 1 }))).rejects.toThrow(
      "User ID not found - user may not be logged in",
    );
    localStorage.setItem("authData", JSON.stringify({ token: "t", userId: "42" }));
    await fetchWithCache("me", async () => ({ data: 1 }));
    expect(fake.callsOf("get_me_cache")).toEqual([{ userId: 42 }]);
  });

  it("validity and clearing use the key's commands", async () => {
    const fake = new FakeTransport().answer("is_me_cache_valid", true).fail("clear_me_cache", "locked");
    setTransport(fake);
    expect(await isCacheValid("me", 3)).toBe(true);
    expect(await isCacheValid("projects", 3)).toBe(false);
    expect(await isCacheValid("me")).toBe(false);
    await expect(clearCache("me")).rejects.toThrow("User ID not found");
    await expect(clearCache("me", 3)).rejects.toBe("locked");
  });
});

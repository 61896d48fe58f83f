// Server data kept for offline use: each key is fetched from the server when it is
// reachable and then cached by the native side (seven days); otherwise the cache answers.
import type { AxiosResponse } from "axios";

import { invoke } from "@/bridge";
import { errorText } from "@/bridge/transport";
import { pageApiClient } from "./api";
import { readAuthData } from "./session";

export type CacheKey = "me" | "projects" | "breaks";

export interface CachedResult<T> {
  data: T;
  source: "api" | "cache";
  cached: true;
}

export interface CacheOptions {
  userId?: unknown;
}

export const CACHE_PATHS: Record<CacheKey, string> = {
  me: "/me",
  projects: "/organisation/projects/currentUser",
  breaks: "/organisation/breaks/currentUser",
};

// The user id from the options, else from the stored session. The native cache commands take
// it as a number; ids the server sent as numeric text are converted.
function userIdOf(options?: CacheOptions): unknown {
  const id = options?.userId || readAuthData()?.userId || null;
  if (typeof id === "string" && /^-?\d+$/.test(id.trim())) return Number(id);
  return id;
}

async function serverReachable(): Promise<boolean> {
  try {
    return (await invoke<{ api_reachable?: boolean }>("test_network_status"))?.api_reachable === true;
  } catch {
    return false;
  }
}

export async function fetchWithCache<T = unknown>(
  key: CacheKey,
  fetcher: () => Promise<AxiosResponse<T> | { data: T }>,
  options?: CacheOptions,
): Promise<CachedResult<T>> {
  const userId = userIdOf(options);
  if (!userId) throw new Error("User ID not found - user may not be logged in");

  if (await serverReachable()) {
    try {
      const { data } = await fetcher();
      try {
        await invoke(`save_${key}_cache`, { userId, jsonData: JSON.stringify(data) });
      } catch (error) {
        console.warn(`⚠️ Failed to cache ${key}:`, error);
      }
      return { data, source: "api", cached: true };
    } catch (error) {
      console.warn("⚠️ API call failed, trying cache:", error);
    }
  }

  try {
    const text = await invoke<string | null>(`get_${key}_cache`, { userId });
    if (!text) throw new Error(`No cached data available for ${key}. Please connect to the internet.`);
    return { data: JSON.parse(text) as T, source: "cache", cached: true };
  } catch (error) {
    throw new Error(`Failed to load ${key}: ${errorText(error)}`);
  }
}

export const refreshCache = fetchWithCache;

export async function clearCache(key: CacheKey, userId?: unknown): Promise<void> {
  const id = userIdOf({ userId });
  if (!id) throw new Error("User ID not found");
  try {
    await invoke(`clear_${key}_cache`, { userId: id });
  } catch (error) {
    console.error(`❌ Failed to clear ${key} cache:`, error);
    throw error;
  }
}

export async function isCacheValid(key: CacheKey, userId?: unknown): Promise<boolean> {
  const id = userIdOf({ userId });
  if (!id) return false;
  try {
    return (await invoke<boolean>(`is_${key}_cache_valid`, { userId: id })) === true;
  } catch {
    return false;
  }
}

export async function fetchMe<T = Record<string, unknown>>(): Promise<CachedResult<T>> {
  try {
    return await fetchWithCache<T>("me", () => pageApiClient.get<T>(CACHE_PATHS.me));
  } catch (error) {
    console.error("❌ Failed to get /me:", error);
    throw error;
  }
}

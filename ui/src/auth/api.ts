// The page's one client for the service's API: bearer token, a refresh shortly before the
// token expires (one at a time per page), and one replay after a 401.
import axios, { AxiosError, type AxiosRequestConfig, type InternalAxiosRequestConfig } from "axios";

import { invoke } from "@/bridge";
import { pageLocation } from "@/app/location";
import { openStore } from "@/app/shellStore";
import { AuthService } from "./authService";
import { type NativeLoginResult } from "./session";
import { clearTokenLayers, updateAllStorageLayers } from "./tokenStorage";

export const PAGE_API_BASE: string =
  import.meta.env.VITE_PAGE_API_BASE ?? "https://app.vantrell.com/api/v1";

const EXPIRY_MARGIN_MS = 5 * 60 * 1000;

// A refresh that failed while the server could not be reached: the session stays as it is
// and the page does not go to the sign-in page (it would only come back and fail again).
export class OfflineRefreshError extends Error {}

export async function isTokenExpiringSoon(): Promise<boolean> {
  try {
    const store = await openStore();
    const expiry = await store.get<number>("expiry");
    if (expiry === null || typeof expiry !== "number") return true;
    return expiry - Date.now() < EXPIRY_MARGIN_MS;
  } catch {
    return true;
  }
}

export async function getStoredAccessToken(): Promise<string> {
  try {
    const token = await (await openStore()).get<string>("accessToken");
    if (token) return token;
  } catch {
    // counts as absent
  }
  const local = localStorage.getItem("token");
  if (local) return local;
  try {
    const status = await invoke<NativeLoginResult>("get_desktop_auth_status");
    if (status?.success === true && status.access_token) return status.access_token;
  } catch {
    // counts as absent
  }
  let result;
  try {
    result = await AuthService.refreshTokens();
    if (result.success) {
      await updateAllStorageLayers(result);
      return result.accessToken;
    }
  } catch {
    throw new Error("Access token not found and recovery failed. Please login again.");
  }
  throw new Error("Access token not found");
}

async function serverReachable(): Promise<boolean> {
  try {
    const status = await invoke<{ api_reachable?: boolean }>("test_network_status");
    return status?.api_reachable === true;
  } catch {
    return false;
  }
}

export async function refreshAccessToken(): Promise<string> {
  try {
    const result = await AuthService.refreshTokens();
    if (!result || result.success !== true) throw new Error("Token refresh failed");
    await updateAllStorageLayers(result);
    return result.accessToken;
  } catch (error) {
    if (!(await serverReachable())) {
      console.warn("⚠️ Token refresh failed while the server is unreachable; session kept:", error);
      throw new OfflineRefreshError(error instanceof Error ? error.message : String(error));
    }
    await clearTokenLayers();
    pageLocation.reloadAt("/signin");
    throw error;
  }
}

let refreshing: Promise<string> | null = null;

// Joins the running refresh or starts one.
export function refreshOnce(): Promise<string> {
  if (!refreshing) {
    refreshing = refreshAccessToken().finally(() => {
      refreshing = null;
    });
  }
  return refreshing;
}

const client = axios.create({
  baseURL: PAGE_API_BASE,
  headers: { "Content-Type": "application/json" },
  withCredentials: true,
  timeout: 0,
});

client.interceptors.request.use(async (config: InternalAxiosRequestConfig) => {
  try {
    if (await isTokenExpiringSoon()) await refreshOnce();
    const token = await getStoredAccessToken();
    if (token) config.headers.set("Authorization", `Bearer ${token}`);
  } catch (error) {
    console.error("❌ Request interceptor error:", error);
    if (error instanceof Error && error.message.includes("Access token not found")) {
      pageLocation.reloadAt("/signin");
    }
  }
  return config;
});

type ReplayableConfig = InternalAxiosRequestConfig & { _retry?: boolean };

client.interceptors.response.use(undefined, async (error: AxiosError) => {
  const config = error.config as ReplayableConfig | undefined;
  if (error.response?.status === 401 && config && !config._retry) {
    config._retry = true;
    let token: string;
    try {
      token = await refreshOnce();
    } catch (refreshError) {
      console.error("❌ Failed to refresh token on 401:", refreshError);
      if (!(refreshError instanceof OfflineRefreshError)) pageLocation.reloadAt("/signin");
      throw refreshError;
    }
    config.headers.set("Authorization", `Bearer ${token}`);
    return client.request(config);
  }
  throw error;
});

export const pageApiClient = {
  get: <T = unknown>(path: string, options?: AxiosRequestConfig) => client.get<T>(path, options),
  post: <T = unknown>(path: string, body?: unknown, options?: AxiosRequestConfig) =>
    client.post<T>(path, body, options),
  patch: <T = unknown>(path: string, body?: unknown, options?: AxiosRequestConfig) =>
    client.patch<T>(path, body, options),
};

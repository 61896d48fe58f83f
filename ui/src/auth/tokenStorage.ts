// The session's storage layers: the shell's store, local storage and the token cookie.
import { invoke } from "@/bridge";
import { openStore } from "@/app/shellStore";
import { nativeUserForm, toAuthData, toStoredUser, type LoginResult, type StoredUser } from "./session";

export function setTokenCookie(token: string, expiry: number): void {
  document.cookie =
    `accessToken=${encodeURIComponent(token)}; path=/; expires=${new Date(expiry).toUTCString()}` +
    "; secure; samesite=Strict";
}

export function removeTokenCookie(): void {
  document.cookie = "accessToken=; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT; secure; samesite=Strict";
}

export function writeLocalSession(token: string, user: StoredUser, expiry: number | null): void {
  localStorage.setItem("token", token);
  if (expiry !== null) localStorage.setItem("tokenExpiresAt", String(expiry));
  localStorage.setItem("authData", JSON.stringify(toAuthData(user, token)));
}

// A restored or refreshed session: expiry and user from the answer, then the store, local
// storage and the cookie. Returns what it wrote.
export async function writeTokenLayers(
  result: LoginResult,
): Promise<{ user: StoredUser; expiry: number }> {
  const expiry = Date.now() + result.expiresIn * 1000;
  const user = toStoredUser(result.user!);
  const store = await openStore();
  // The refresh token stays with the native side; the page never keeps it.
  await store.set("accessToken", result.accessToken);
  await store.set("expiry", expiry);
  await store.set("user", user);
  await store.save();
  writeLocalSession(result.accessToken, user, expiry);
  setTokenCookie(result.accessToken, expiry);
  return { user, expiry };
}

// Rewrites the token layers after a token refresh and tells the native side. Throws only
// when the answer carries no user; later failures are logged and what was written stays.
export async function updateAllStorageLayers(result: LoginResult): Promise<void> {
  if (!result.user) throw new Error("Token refresh answer carries no user");
  try {
    const { user } = await writeTokenLayers(result);
    await invoke("set_login_status", { value: true, user: nativeUserForm(user, result.accessToken) });
    await invoke("set_access_token", { accessToken: result.accessToken });
  } catch (error) {
    console.error("❌ Failed to update some storage layers:", error);
  }
}

// After a failed refresh: the tokens go, the stored user, the atoms and the native session stay.
export async function clearTokenLayers(): Promise<void> {
  try {
    const store = await openStore();
    await store.delete("accessToken");
    // Removed too in case an earlier version of the page kept it.
    await store.delete("refreshToken");
    await store.delete("expiry");
    await store.save();
  } catch (error) {
    console.error("Failed to clear tokens:", error);
  }
  localStorage.removeItem("token");
  localStorage.removeItem("tokenExpiresAt");
  localStorage.removeItem("authData");
  removeTokenCookie();
}

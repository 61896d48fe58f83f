// The native sign-in commands in the page's camelCase form.
import { invoke } from "@/bridge";
import { errorText } from "@/bridge/transport";
import { fromNative, type LoginResult, type NativeLoginResult } from "./session";

export const AuthService = {
  async login(email: string, password: string, force = false): Promise<LoginResult> {
    try {
      const answer = await invoke<NativeLoginResult>("login_desktop_offline", {
        email,
        password,
        forceLogin: force ? true : null,
      });
      return fromNative(answer);
    } catch (error) {
      throw new Error(errorText(error) || "Login failed. Please try again.");
    }
  },

  async refreshTokens(): Promise<LoginResult> {
    try {
      return fromNative(await invoke<NativeLoginResult>("refresh_desktop_tokens"));
    } catch {
      throw new Error("Session expired. Please login again.");
    }
  },

  async getAuthStatus(): Promise<LoginResult | null> {
    try {
      return fromNative(await invoke<NativeLoginResult>("get_desktop_auth_status"));
    } catch {
      return null;
    }
  },

  async logout(): Promise<unknown> {
    try {
      return await invoke("logout_desktop");
    } catch {
      throw new Error("Logout failed. Please try again.");
    }
  },
};

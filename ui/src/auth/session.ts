// The signed-in session as the page holds it: the atoms, the page's user record and the
// shapes sent to the native side.
import { atom } from "jotai";

export interface AuthState {
  isAuthenticated: boolean;
  loading: boolean;
}

// Signed out and undecided until start-up has run.
export const authAtom = atom<AuthState>({ isAuthenticated: false, loading: true });

// Set when the server ended the session because the user signed in elsewhere; the sign-in
// page shows its notice (the route change that carries the reason can be overtaken by the
// guard's own redirect once the session is gone).
export const forcedLogoutNotice = atom(false);

export const SIGNED_OUT: AuthState = { isAuthenticated: false, loading: false };
export const SIGNED_IN: AuthState = { isAuthenticated: true, loading: false };

// The user record of the native login answer, keys as the native side sends them.
export interface UserInfo {
  userId?: unknown;
  employeeId?: unknown;
  fullName?: unknown;
  email?: unknown;
  userTimezone?: unknown;
  organisation?: unknown;
  organisationId?: unknown;
  accessLevel?: unknown;
  organisationSettings?: unknown;
  videoRecordingSettings?: unknown;
}

// The page's user record, kept in `userState` and under the store key "user".
export interface StoredUser {
  userId: unknown;
  employeeId?: unknown;
  userName: unknown;
  userEmail: unknown;
  userTimezone: unknown;
  organisation: unknown;
  organisationId: unknown;
  accessLevel: unknown;
  organisationSettings: unknown;
  videoRecordingSettings?: unknown;
}

export const DEFAULT_USER: StoredUser = {
  userId: "",
  userName: "",
  userEmail: "",
  userTimezone: null,
  organisation: "",
  organisationId: null,
  accessLevel: "",
  organisationSettings: null,
};

export const userState = atom<StoredUser>(DEFAULT_USER);

// The organisation's colour palette exactly as /me sends it.
export const colorPaletteAtom = atom<unknown>(null);

export function toStoredUser(user: UserInfo): StoredUser {
  return {
    userId: user.userId,
    employeeId: user.employeeId,
    userName: user.fullName,
    userEmail: user.email,
    userTimezone: user.userTimezone,
    organisation: user.organisation,
    organisationId: user.organisationId,
    accessLevel: user.accessLevel,
    organisationSettings: user.organisationSettings,
    videoRecordingSettings: user.videoRecordingSettings,
  };
}

// The palette carried in the organisation settings, or null.
export function paletteOf(user: StoredUser): unknown {
  const settings = user.organisationSettings;
  if (settings && typeof settings === "object" && "colorPalette" in settings) {
    return (settings as { colorPalette?: unknown }).colorPalette ?? null;
  }
  return null;
}

// The local-storage record "authData": the user without employee id and recording
// settings, plus the token.
export interface AuthData {
  token: string;
  userId: unknown;
  userName?: unknown;
  userEmail?: unknown;
  userTimezone?: unknown;
  organisation?: unknown;
  organisationId?: unknown;
  accessLevel?: unknown;
  organisationSettings?: unknown;
}

export function toAuthData(user: StoredUser, token: string): AuthData {
  return {
    token,
    userId: user.userId,
    userName: user.userName,
    userEmail: user.userEmail,
    userTimezone: user.userTimezone,
    organisation: user.organisation,
    organisationId: user.organisationId,
    accessLevel: user.accessLevel,
    organisationSettings: user.organisationSettings,
  };
}

// "authData" from local storage; null when absent or unreadable.
export function readAuthData(): Partial<AuthData> | null {
  const text = localStorage.getItem("authData");
  if (!text) return null;
  try {
    const value = JSON.parse(text);
    return value && typeof value === "object" ? value : null;
  } catch {
    return null;
  }
}

const text = (value: unknown): string => (value === undefined || value === null ? "" : String(value));
const number = (value: unknown): number => Number(value);
const orNull = (value: unknown): unknown =>
  value === undefined || value === null || value === "" ? null : value;

// The user in the native side's snake_case form, as `set_login_status` takes it.
export function nativeUserForm(user: StoredUser, accessToken: string | null) {
  return {
    id: text(user.userId),
    user_id: number(user.userId),
    full_name: text(user.userName),
    email: text(user.userEmail),
    user_timezone: orNull(user.userTimezone),
    access_level: text(user.accessLevel),
    organisation: text(user.organisation),
    organisation_id: number(user.organisationId),
    organization_settings: user.organisationSettings ?? null,
    access_token: accessToken,
  };
}

// The camelCase view of a native login answer.
export interface LoginResult {
  success: boolean;
  mode?: string;
  user?: UserInfo;
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
  message?: string;
  todayTotalSeconds?: number | null;
}

// The native answer as it arrives.
export interface NativeLoginResult {
  success: boolean;
  mode?: string;
  user?: UserInfo;
  access_token?: string;
  refresh_token?: string;
  expires_in?: number;
  today_total_seconds?: number | null;
  message?: string;
}

export function fromNative(answer: NativeLoginResult): LoginResult {
  return {
    success: answer.success === true,
    mode: answer.mode,
    user: answer.user,
    accessToken: answer.access_token ?? "",
    refreshToken: answer.refresh_token ?? "",
    expiresIn: Number(answer.expires_in ?? 0),
    message: answer.message,
    todayTotalSeconds: answer.today_total_seconds ?? null,
  };
}

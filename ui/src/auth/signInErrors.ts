// What the sign-in page shows for a failed login, chosen from the native error text.

export type MessageKind = "account" | "auth" | "validation" | "network" | "server" | null;

export interface ActiveSession {
  deviceName: string;
  lastSeen: string;
  isTracking: boolean;
}

export type SignInFailure =
  | { kind: MessageKind; message: string }
  | { kind: null; message: null; activeSession: ActiveSession };

const ACTIVE_SESSION = "active_session:";

// "ACTIVE_SESSION:{device}|{last seen}|{tracking}"; the native login writes the tracking
// part as "true"/"false", older texts as "1"/"0".
export function parseActiveSession(text: string): ActiveSession {
  const rest = text.toLowerCase().startsWith(ACTIVE_SESSION) ? text.slice(ACTIVE_SESSION.length) : text;
  const [device = "", lastSeen = "", tracking = ""] = rest.split("|");
  return {
    deviceName: device || "another device",
    lastSeen: lastSeen || "recently",
    isTracking: tracking === "1" || tracking === "true",
  };
}

// The HTTP status inside "Login failed (NNN…)", if any.
export function statusOf(lower: string): number | null {
  const match = /login failed \((\d{3})[^)]*\)/.exec(lower);
  return match ? Number(match[1]) : null;
}

export function classifySignInError(text: string, browserOffline = false): SignInFailure {
  const lower = text.toLowerCase();
  const status = statusOf(lower);
  const has = (...needles: string[]) => needles.some((n) => lower.includes(n));

  if (has("incorrect password") || (status === 401 && !has("deactivated", "archived", "not found")))
    return { kind: "auth", message: "Incorrect email or password. Please try again." };
  if (status === 404 || (status === 401 && has("not found")) || has("account not found"))
    return {
      kind: "auth",
      message: "No account found with that email. Please check your email or contact your administrator.",
    };
  if (has("deactivated", "archived", "account_deactivated"))
    return {
      kind: "account",
      message: "Your account has been deactivated. Please contact your administrator to regain access.",
    };
  if (status === 403 && has("desktop_access_restricted"))
    return {
      kind: "auth",
      message: "Desktop access is restricted for your account. Please use the web application instead.",
    };
  if (status === 403 && has("web_access_restricted"))
    return {
      kind: "auth",
      message: "There may be a configuration issue with your desktop access. Please contact your administrator.",
    };
  if (status === 403)
    return { kind: "auth", message: "Access denied. You don't have permission to use this application." };
  if (status === 429 || has("too many"))
    return { kind: "auth", message: "Too many login attempts. Please wait a few minutes before trying again." };
  if (status === 400)
    return { kind: "validation", message: "Please check your email and password and try again." };
  if (status === 500 || status === 503)
    return { kind: "server", message: "The server is experiencing issues. Please try again in a few moments." };
  if (has("no cached session"))
    return {
      kind: "network",
      message: "You're offline and have no saved session. Please connect to the internet to log in.",
    };
  if (has("offline session needs to be refreshed"))
    return {
      kind: "network",
      message:
        "Your offline session needs to be refreshed. Please connect to the internet and log in once to continue.",
    };
  if (has("session expired"))
    return { kind: "auth", message: "Your session has expired. Please connect to the internet and sign in again." };
  if (has("no cached profile"))
    return {
      kind: "network",
      message:
        "You're offline and this account has never been used on this device. Please connect to the internet to log in.",
    };
  // The native side reached no Secret Service at all (its bus message may read like a
  // network failure): name what the desktop lacks rather than ask for another try.
  if (has("couldn't access platform secure storage"))
    return {
      kind: "server",
      message: "No keyring service is running: Vantrell keeps your sign-in in the desktop keyring (Secret Service)",
    };
  if (
    has("unable to login", "internet connection", "api request failed", "network error", "connection refused") ||
    browserOffline
  )
    return {
      kind: "network",
      message: "Unable to reach the server. Please check your internet connection and try again.",
    };
  if (has("keyring", "token storage", "failed to save tokens"))
    return { kind: "server", message: "Failed to save your session securely. Please try signing in again." };
  if (lower.startsWith(ACTIVE_SESSION))
    return { kind: null, message: null, activeSession: parseActiveSession(text) };
  return {
    kind: "server",
    message: "Something went wrong. Please try again or contact support if the issue persists.",
  };
}

// The e-mail checks of the form: the plain rule, then the stricter one.
const PLAIN_EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const STRICT_EMAIL = /^(?!\.)(?!.*\.\.)[a-z0-9_'+\-.]*[a-z0-9_+-]@([a-z0-9][a-z0-9-]*\.)+[a-z]{2,}$/i;

export function isPlainEmail(email: string): boolean {
  return PLAIN_EMAIL.test(email);
}

export function isStrictEmail(email: string): boolean {
  return PLAIN_EMAIL.test(email) && STRICT_EMAIL.test(email);
}

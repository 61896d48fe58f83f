// The sign-in page: native login (online or offline), then every session layer, the native
// services, the settings and the first heartbeat.
import { useAtom, useSetAtom, useStore } from "jotai";
import { LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Link, useLocation, useNavigate } from "react-router";

import { invoke } from "@/bridge";
import { errorText } from "@/bridge/transport";
import { ensureNotificationPermission } from "@/app/notifications";
import { openStore, type ShellStore } from "@/app/shellStore";
import { currentWindowLabel } from "@/app/windowLabel";
import { Button } from "@/components/ui/button";
import { Field, INPUT_CLASS, PasswordInput } from "@/components/ui/field";
import { cn } from "@/lib/utils";
import { ActiveSessionDialog } from "./ActiveSessionDialog";
import { AuthService } from "./authService";
import { sendAttendanceHeartbeat } from "./heartbeat";
import { SIGNED_IN, authAtom, forcedLogoutNotice, nativeUserForm, toStoredUser, userState, type NativeLoginResult } from "./session";
import { loadUserSettings } from "./settings";
import {
  classifySignInError,
  isPlainEmail,
  isStrictEmail,
  type ActiveSession,
  type MessageKind,
} from "./signInErrors";
import { setTokenCookie, writeLocalSession } from "./tokenStorage";

interface Note {
  success: boolean;
  message: string;
}

const KIND_STYLE: Record<string, { box: string; hint?: string }> = {
  account: {
    box: "border-orange-200 bg-orange-50 text-orange-800",
    hint: "If you believe this is an error, please contact your system administrator.",
  },
  auth: { box: "border-red-200 bg-red-50 text-red-800" },
  validation: { box: "border-yellow-200 bg-yellow-50 text-yellow-800" },
  network: { box: "border-blue-200 bg-blue-50 text-blue-800", hint: "Check your connection and try again." },
  server: {
    box: "border-red-200 bg-red-50 text-red-800",
    hint: "If this problem persists, please contact support.",
  },
};

export const SYNC_STATS_PAUSE_MS = 800;

// When the server can be reached and the native side still holds the session of another
// account, that session is ended before the new login (after it, the native side would
// only report the new one). Best effort: failures are ignored.
async function endOtherAccountSession(email: string): Promise<void> {
  try {
    const network = await invoke<{ api_reachable?: boolean }>("test_network_status");
    if (network?.api_reachable !== true) return;
    const previous = await invoke<NativeLoginResult>("get_desktop_auth_status");
    const previousEmail = String(previous?.user?.email ?? "").toLowerCase();
    if (previous?.success === true && previousEmail !== email) await invoke("logout_desktop");
  } catch {
    // the check never stops a sign-in
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function SignIn() {
  const navigate = useNavigate();
  const location = useLocation();
  const atoms = useStore();
  const setAuth = useSetAtom(authAtom);
  const setUser = useSetAtom(userState);
  const [noticeSet, setNotice] = useAtom(forcedLogoutNotice);
  const forced = noticeSet || (location.state as { reason?: string } | null)?.reason === "force_logout";
  const countdown = currentWindowLabel() === "countdown";

  const [store, setStore] = useState<ShellStore | null>(null);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [emailError, setEmailError] = useState("");
  const [passwordError, setPasswordError] = useState("");
  const [message, setMessage] = useState("");
  const [kind, setKind] = useState<MessageKind>(null);
  const [busy, setBusy] = useState(false);
  const [tokenNote, setTokenNote] = useState<Note | null>(null);
  const [servicesNote, setServicesNote] = useState<Note | null>(null);
  const [activeSession, setActiveSession] = useState<ActiveSession | null>(null);
  const busyRef = useRef(false);

  useEffect(() => {
    if (countdown) {
      navigate("/countdown");
      return;
    }
    openStore()
      .then(setStore)
      .catch((error) => console.error("❌ SignIn: could not open the store:", error));
  }, [countdown, navigate]);

  const clearMessages = () => {
    setEmailError("");
    setPasswordError("");
    setMessage("");
    setKind(null);
    setTokenNote(null);
    setServicesNote(null);
  };

  const onEmail = (value: string) => {
    setEmail(value);
    setEmailError("");
    if (message) clearMessages();
  };
  const onPassword = (value: string) => {
    setPassword(value);
    setPasswordError("");
    if (message) clearMessages();
  };

  const signIn = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busyRef.current || !store) return;
    busyRef.current = true;
    clearMessages();
    setBusy(true);
    try {
      const trimmed = email.trim();
      let fieldEmailError = "";
      let fieldPasswordError = "";
      if (!trimmed) fieldEmailError = "Email is required";
      else if (trimmed.length > 255) fieldEmailError = "Email is too long";
      else if (!isPlainEmail(trimmed)) fieldEmailError = "Please enter a valid email address";
      if (!password) fieldPasswordError = "Password is required";
      else if (password.length < 6) fieldPasswordError = "Password must be at least 6 characters long";
      if (fieldEmailError || fieldPasswordError) {
        setEmailError(fieldEmailError);
        setPasswordError(fieldPasswordError);
        setKind("validation");
        return;
      }
      const normalised = trimmed.toLowerCase();
      if (!isStrictEmail(normalised)) {
        setEmailError("Please enter a valid email address");
        setKind("validation");
        return;
      }

      await endOtherAccountSession(normalised);
      const result = await AuthService.login(normalised, password);
      const offline = result.mode === "offline";
      if (offline) {
        setMessage("Logged in offline - Some features may be limited until you reconnect.");
        setKind("network");
      }

      await invoke("set_access_token", { accessToken: result.accessToken });
      try {
        const status = await invoke<unknown>("debug_token_status");
        const text = typeof status === "string" ? status : JSON.stringify(status);
        setTokenNote(
          text.includes("✅") && text.includes("Keyring token found")
            ? { success: true, message: "Token stored successfully" }
            : { success: false, message: "Token storage verification failed" },
        );
      } catch {
        setTokenNote({ success: false, message: "Token storage verification failed" });
      }

      const expiry = Date.now() + result.expiresIn * 1000;
      if (result.expiresIn) localStorage.setItem("tokenExpiresAt", String(expiry));
      const user = toStoredUser(result.user ?? {});
      await store.set("accessToken", result.accessToken);
      await store.set("expiresIn", result.expiresIn);
      await store.set("tokenType", "Bearer");
      await store.set("user", user);
      await store.set("expiry", expiry);
      await store.delete("explicit_logout");
      await store.save();
      writeLocalSession(result.accessToken, user, null);
      setTokenCookie(result.accessToken, expiry);

      setAuth(SIGNED_IN);
      setUser(user);
      setNotice(false);

      try {
        const total = result.todayTotalSeconds;
        await invoke("set_login_status", {
          value: true,
          user: nativeUserForm(user, result.accessToken),
          todayTotalFromApi: typeof total === "number" ? Math.max(0, Math.floor(total)) : null,
        });
      } catch (error) {
        console.warn("⚠️ Failed to set login status (non-critical):", error);
      }

      if (!offline) {
        await sleep(SYNC_STATS_PAUSE_MS);
        try {
          await invoke("get_sync_stats");
          setServicesNote({ success: true, message: "Desktop services initialized" });
        } catch {
          setServicesNote({ success: false, message: "Partial service initialization" });
        }
        try {
          await loadUserSettings(atoms);
        } catch {
          setMessage("Settings sync failed. Some features may not work correctly.");
        }
        try {
          const answer = await invoke<unknown>("get_today_total_time");
          await sendAttendanceHeartbeat(typeof answer === "number" && !Number.isNaN(answer) ? answer : 0);
        } catch (error) {
          console.warn("⚠️ Sign-in heartbeat failed:", error);
        }
      } else {
        setServicesNote({ success: false, message: "Offline mode - Sync disabled until reconnection" });
      }

      try {
        await ensureNotificationPermission();
      } catch (error) {
        console.warn("⚠️ Notification permission request failed:", error);
      }
      navigate("/", { replace: true });
    } catch (error) {
      const failure = classifySignInError(errorText(error), !navigator.onLine);
      if ("activeSession" in failure) setActiveSession(failure.activeSession);
      else {
        setMessage(failure.message);
        setKind(failure.kind);
      }
      setTokenNote(null);
      setServicesNote(null);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  if (countdown) return null;
  if (!store) {
    return (
      <div className="flex min-h-screen items-center justify-center gap-2 text-muted-foreground">
        <LoaderCircle className="h-5 w-5 animate-spin" /> Loading...
      </div>
    );
  }

  const style = KIND_STYLE[kind ?? ""] ?? { box: KIND_STYLE.server!.box };
  return (
    <div className="flex min-h-screen items-center justify-center bg-gray-50 p-4">
      <div className="relative w-full max-w-md rounded-xl border bg-white p-8 shadow-sm">
        {forced && (
          <p className="mb-4 rounded-md border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800" role="status">
            Your session was ended because you logged in from another device.
          </p>
        )}
        <h1 className="text-center text-2xl font-semibold">Welcome Back</h1>
        <p className="mb-6 text-center text-sm text-muted-foreground">Sign in to Vantrell Desktop</p>

        {message && (
          <div className={cn("mb-4 rounded-md border p-3 text-sm", style.box)} role="alert" data-kind={kind ?? ""}>
            <p>{message}</p>
            {style.hint && <p className="mt-1 text-xs opacity-80">{style.hint}</p>}
          </div>
        )}
        {tokenNote && (
          <p
            className={cn(
              "mb-2 rounded-md p-2 text-xs",
              tokenNote.success ? "bg-green-50 text-green-700" : "bg-yellow-50 text-yellow-800",
            )}
          >
            {tokenNote.message}
          </p>
        )}
        {servicesNote && (
          <p
            className={cn(
              "mb-2 rounded-md p-2 text-xs",
              servicesNote.success ? "bg-blue-50 text-blue-700" : "bg-orange-50 text-orange-800",
            )}
          >
            ⚙️ {servicesNote.message}
          </p>
        )}

        <form className="flex flex-col gap-4" onSubmit={signIn} noValidate>
          <Field id="signin-email" label="Email" errors={[emailError]}>
            <input
              id="signin-email"
              type="email"
              autoComplete="email"
              placeholder="you@company.com"
              className={INPUT_CLASS}
              value={email}
              disabled={busy}
              onChange={(e) => onEmail(e.target.value)}
            />
          </Field>
          <Field id="signin-password" label="Password" errors={[passwordError]}>
            <PasswordInput
              id="signin-password"
              autoComplete="current-password"
              placeholder="Password"
              value={password}
              disabled={busy}
              onChange={(e) => onPassword(e.target.value)}
            />
          </Field>
          <Link to="/forgot-password" className="self-end text-sm text-primary hover:underline">
            Forgot Password?
          </Link>
          <Button type="submit" disabled={busy}>
            {busy ? (
              <>
                <LoaderCircle className="h-4 w-4 animate-spin" /> Signing you in...
              </>
            ) : (
              "Sign in"
            )}
          </Button>
        </form>
        <div className="mt-6 text-center text-xs text-muted-foreground">
          <p>Vantrell Desktop Application</p>
          <p>For employees and team members</p>
        </div>

        {busy && (
          <div className="absolute inset-0 flex items-center justify-center rounded-xl bg-black/30">
            <div className="w-72 rounded-lg bg-white p-5 text-sm shadow-lg">
              <p className="mb-3 font-semibold">Setting up your workspace...</p>
              <ul className="flex flex-col gap-1">
                <li>✓ Authenticating with server</li>
                <li className={tokenNote ? "" : "text-gray-400"}>{tokenNote ? "✓" : "○"} Securing access credentials</li>
                <li className={servicesNote ? "" : "text-gray-400"}>
                  {servicesNote ? "✓" : "○"} Initializing desktop services
                </li>
                <li className="flex items-center gap-1">
                  <LoaderCircle className="h-3 w-3 animate-spin" /> Loading your preferences...
                </li>
                <li className="text-gray-400">○ Preparing workspace</li>
              </ul>
              <p className="mt-3 text-xs text-muted-foreground">This may take a few moments on first login</p>
            </div>
          </div>
        )}
      </div>
      <ActiveSessionDialog session={activeSession} onClose={() => setActiveSession(null)} />
    </div>
  );
}

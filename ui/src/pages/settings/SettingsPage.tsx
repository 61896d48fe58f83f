// The Settings page: profile, the organisation's preferences, the tracking switches, start at
// sign-in, the reminder, the language and application updates.
import { useAtomValue } from "jotai";
import { Building2, Check, Download } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";

import { invoke, listen } from "@/bridge";
import { errorText } from "@/bridge/transport";
import { pageApiClient } from "@/auth/api";
import { userState } from "@/auth/session";
import { fetchMe } from "@/auth/serverData";
import { isNotificationPermissionGranted, requestNotificationPermission } from "@/app/notifications";
import { useNetwork } from "@/app/network";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import type { ReminderSettings } from "@/tracking/useTrackingReminder";
import { Switch, TimeStepper } from "../shared/controls";
import { approvalText, readReminder, storeReminder, WEEKDAYS } from "./reminder";
import { TimezonePicker } from "./TimezonePicker";

// The macOS permissions section has no counterpart on this platform and is left out.
const SECTIONS = [
  ["profile", "My Profile"],
  ["preferences", "Preferences"],
  ["tracking", "Tracking"],
  ["startups", "Start-ups"],
  ["reminder", "Reminder"],
  ["language", "Language"],
  ["update", "Update"],
] as const;

type Me = Record<string, unknown> & { role?: { name?: unknown } };

function Card({ id, title, children }: { id: string; title: ReactNode; children: ReactNode }) {
  return (
    <section id={id} data-section={id} className="rounded-xl border bg-card p-6">
      <h2 className="mb-4 flex items-center gap-2 text-lg font-semibold">{title}</h2>
      {children}
    </section>
  );
}

function readFlag(key: string): boolean {
  try {
    return JSON.parse(localStorage.getItem(key) ?? "false") === true;
  } catch {
    return false;
  }
}

function usePersistedFlag(key: string): [boolean, (next: boolean) => void] {
  const [value, setValue] = useState(() => readFlag(key));
  useEffect(() => setValue(readFlag(key)), [key]);
  const set = useCallback(
    (next: boolean) => {
      setValue(next);
      localStorage.setItem(key, JSON.stringify(next));
    },
    [key],
  );
  return [value, set];
}

function Profile({ me, loading, onSaved }: { me: Me | null; loading: boolean; onSaved: (next: Me) => void }) {
  const network = useNetwork();
  const offline = !network.isOnline || !network.isApiReachable;
  const loadedName = String(me?.employeeName ?? "");
  const loadedEmail = String(me?.employeeEmail ?? "");
  const loadedZone = String(me?.timezone ?? "");
  const [name, setName] = useState(loadedName);
  const [zone, setZone] = useState(loadedZone);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    setName(loadedName);
    setZone(loadedZone);
  }, [loadedName, loadedZone]);

  const changed = name !== loadedName || zone !== loadedZone;
  const save = async () => {
    setSaving(true);
    try {
      await pageApiClient.patch("/me", { employeeName: name, timezone: zone });
      onSaved({ ...(me ?? {}), employeeName: name, timezone: zone });
    } catch (error) {
      console.error("Failed to save profile:", error);
    } finally {
      setSaving(false);
    }
  };
  const organisation = String(me?.organisationName ?? "");
  return (
    <Card id="profile" title="My Profile">
      {offline && (
        <p className="mb-3 rounded bg-amber-50 p-2 text-sm text-amber-700">
          {network.isOnline ? "Profile editing is unavailable - server unreachable." : "Profile editing is unavailable while offline."}
        </p>
      )}
      <div className={cn("grid gap-4", offline && "pointer-events-none opacity-50")}>
        <label className="grid gap-1 text-sm">
          Name
          <input className="rounded-md border px-3 py-2" placeholder="Jane Doe" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="grid gap-1 text-sm">
          Email
          <input className="rounded-md border bg-muted px-3 py-2" placeholder="jane.doe@example.com" value={loadedEmail} readOnly />
        </label>
        <div className="grid gap-1 text-sm">
          Timezone
          <TimezonePicker value={zone} onChange={setZone} disabled={offline} />
        </div>
      </div>
      <Button className="mt-4" disabled={!changed || loading || saving || offline} onClick={() => void save()}>
        {loading || saving ? "Saving…" : "Save Changes"}
      </Button>
      {organisation && (
        <p className="mt-4 flex items-center gap-2 border-t pt-4 text-sm">
          <Building2 className="h-4 w-4" />
          {me?.role?.name === "manager" ? "Manager" : "Employee"} at {organisation}
        </p>
      )}
    </Card>
  );
}

function Preferences({ me }: { me: Me | null }) {
  const rows: [string, string][] = [
    ["Blur Screenshots", me?.blurScreenshot ? "Enabled" : "Disabled"],
    ["Edit Time Access", me?.editTimeAccess ? "Enabled" : "Disabled"],
    ["Manual Time Approval", approvalText(me?.approveManualTime)],
    ["Call Time Out", me?.callTimeoutDisplay === undefined || me?.callTimeoutDisplay === null ? "" : String(me.callTimeoutDisplay)],
  ];
  return (
    <Card id="preferences" title="Preferences">
      <dl className="grid grid-cols-2 gap-4 text-sm">
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt className="text-muted-foreground">{label}</dt>
            <dd className="font-medium" data-testid={`pref-${label}`}>
              {value}
            </dd>
          </div>
        ))}
      </dl>
    </Card>
  );
}

function TrackingAndStartups({ userId }: { userId: string }) {
  const [notify, setNotify] = usePersistedFlag(`notifyWhenTrackingStarts_${userId}`);
  const [autoStart, setAutoStart] = usePersistedFlag(`autoStartTracking_${userId}`);
  const [launch, setLaunch] = usePersistedFlag(`launchAtSignin_${userId}`);
  const [launchKnown, setLaunchKnown] = useState(false);
  const [permission, setPermission] = useState<boolean | null>(null);

  const readPermission = useCallback(() => {
    isNotificationPermissionGranted()
      .then(setPermission)
      .catch(() => setPermission(null));
  }, []);
  useEffect(() => {
    readPermission();
    window.addEventListener("focus", readPermission);
    return () => window.removeEventListener("focus", readPermission);
  }, [readPermission]);

  useEffect(() => {
    invoke<boolean>("is_autostart_enabled")
      .then((enabled) => setLaunch(enabled === true))
      .catch((error) => console.error("Failed to query autostart status:", error))
      .finally(() => setLaunchKnown(true));
  }, [setLaunch]);

  useEffect(() => {
    if (!launch && autoStart) setAutoStart(false);
  }, [launch, autoStart, setAutoStart]);

  const toggleLaunch = async (next: boolean) => {
    setLaunchKnown(false);
    const word = next ? "enable" : "disable";
    try {
      await invoke(next ? "enable_autostart" : "disable_autostart");
      setLaunch(next);
    } catch (error) {
      console.error(`Failed to ${word} autostart:`, error);
      setLaunch(!next);
    } finally {
      setLaunchKnown(true);
    }
  };

  const toggleNotify = async (next: boolean) => {
    setNotify(next);
    if (next && permission !== true) {
      try {
        const answer = await requestNotificationPermission();
        setPermission(answer === "granted");
      } catch {
        // the note below stays
      }
    }
  };

  return (
    <>
      <Card id="tracking" title="Tracking">
        <div className="grid gap-6 md:grid-cols-2">
          <div>
            <div className="flex items-center justify-between gap-4">
              <span className="font-medium">Notify When Tracking Starts</span>
              <Switch label="Notify When Tracking Starts" checked={notify} onChange={(next) => void toggleNotify(next)} />
            </div>
            <p className="mt-1 text-sm text-muted-foreground">
              You will receive notifications when tracking begins automatically, such as following a designated pause or at the start of each day.
            </p>
            {notify && permission === false && (
              <p className="mt-2 rounded bg-amber-50 p-2 text-sm text-amber-700">Notifications are blocked for this app.</p>
            )}
          </div>
          <div
            onClick={() => {
              if (!launch) toast.warning("You need to enable 'Launch at sign-in' to access this feature.");
            }}
          >
            <div className="flex items-center justify-between gap-4">
              <span className={cn("font-medium", !launch && "text-gray-400")}>Auto-start Tracking Each Day</span>
              <Switch label="Auto-start Tracking Each Day" checked={autoStart} disabled={!launch} onChange={setAutoStart} />
            </div>
            <p className="mt-1 text-sm text-muted-foreground">
              Tracking starts automatically when you begin using your computer, without needing to start it manually.
            </p>
            {!launch && <p className="mt-2 text-sm text-red-600">Enable "Launch at sign-in" to use this option.</p>}
          </div>
        </div>
      </Card>
      <Card id="startups" title="Start-ups">
        <div className="flex items-center justify-between gap-4">
          <span className="font-medium">Launch at sign-in</span>
          <Switch label="Launch at sign-in" checked={launch} disabled={!launchKnown} onChange={(next) => void toggleLaunch(next)} />
        </div>
        <p className="mt-1 text-sm text-muted-foreground">
          The application opens automatically when your OS starts up. (It won’t start tracking until you click “Start Tracking.”)
        </p>
      </Card>
    </>
  );
}

function Reminder({ weeklyOff }: { weeklyOff: string[] }) {
  const offKey = weeklyOff.join(",");
  const [settings, setSettings] = useState<ReminderSettings>(() => readReminder(weeklyOff));
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => setSettings(readReminder(weeklyOff)), [offKey]);
  const update = (patch: Partial<ReminderSettings>) => {
    setSettings((s) => {
      const next = { ...s, ...patch };
      storeReminder(next);
      return next;
    });
  };
  const off = new Set(weeklyOff.map((d) => d.toUpperCase()));
  return (
    <Card id="reminder" title="Reminder">
      <div className="flex items-center justify-between gap-4">
        <span className="font-medium">Remind me to track time</span>
        <Switch label="Remind me to track time" checked={settings.enabled} onChange={(enabled) => update({ enabled })} />
      </div>
      <div className="mt-4 flex flex-wrap gap-2">
        {WEEKDAYS.map((day, index) => {
          const value = String(index);
          const isOff = off.has(day);
          const chosen = settings.days.includes(value);
          return (
            <button
              key={day}
              type="button"
              aria-pressed={chosen && !isOff}
              disabled={isOff}
              title={isOff ? `${day} is a weekly off day` : undefined}
              className={cn(
                "rounded-md border px-3 py-1 text-xs font-semibold",
                isOff && "bg-gray-100 text-gray-400 line-through",
                chosen && !isOff && "bg-blue-600 text-white",
              )}
              onClick={() =>
                update({ days: chosen ? settings.days.filter((d) => d !== value) : [...settings.days, value] })
              }
            >
              {day.slice(0, 3)}
            </button>
          );
        })}
      </div>
      <div className="mt-4 flex flex-wrap items-center gap-4 text-sm">
        <span>From</span>
        <TimeStepper label="From" value={settings.from} onChange={(from) => update({ from })} />
        <span>To</span>
        <TimeStepper label="To" value={settings.to} onChange={(to) => update({ to })} />
      </div>
      <div className="mt-4 flex items-center gap-2 text-sm">
        If I haven't tracked time in
        <Button size="icon" variant="outline" aria-label="Fewer minutes" disabled={settings.idleMins <= 5} onClick={() => update({ idleMins: Math.max(5, settings.idleMins - 5) })}>
          −
        </Button>
        <input
          type="number"
          aria-label="Reminder minutes"
          min={5}
          max={60}
          step={5}
          className="w-16 rounded border px-2 py-1"
          value={settings.idleMins}
          onChange={(e) => {
            const n = Number(e.target.value);
            if (Number.isFinite(n)) update({ idleMins: Math.min(60, Math.max(5, n)) });
          }}
        />
        <Button size="icon" variant="outline" aria-label="More minutes" disabled={settings.idleMins >= 60} onClick={() => update({ idleMins: Math.min(60, settings.idleMins + 5) })}>
          +
        </Button>
        mins
      </div>
    </Card>
  );
}

interface UpdateInfo {
  available?: boolean;
  latest_version?: string;
  release_notes?: string;
}

function Updates() {
  const [version, setVersion] = useState("0.2.0");
  const [checking, setChecking] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState("");
  const [result, setResult] = useState<UpdateInfo | null>(null);

  useEffect(() => {
    invoke<string>("get_app_version")
      .then((v) => setVersion(String(v)))
      .catch((e) => console.error("Failed to get app version:", e));
    const offProgress = listen<{ percentage?: unknown }>("update-download-progress", (payload) => {
      const percentage = Number(payload?.percentage);
      if (Number.isFinite(percentage)) setProgress(Math.round(percentage));
    });
    const offComplete = listen("update-download-complete", () => console.log("✅ Update download complete"));
    const offInstalled = listen("update-installed", () => {
      toast.success("Update installed! Please restart the application.");
      setDownloading(false);
    });
    return () => {
      offProgress();
      offComplete();
      offInstalled();
    };
  }, []);

  const check = async () => {
    setError("");
    setResult(null);
    setChecking(true);
    try {
      const info = await invoke<UpdateInfo>("check_for_updates");
      if (info?.available) {
        setResult(info);
        toast.success(`New version ${info.latest_version} available!`);
      } else toast.info("You're running the latest version!");
    } catch (e) {
      setError(errorText(e));
      toast.error("Failed to check for updates");
    } finally {
      setChecking(false);
    }
  };

  const install = async () => {
    setProgress(0);
    setDownloading(true);
    toast.info("Starting update download...");
    try {
      await invoke("download_and_install_update");
    } catch (e) {
      setError(errorText(e));
      toast.error("Failed to download update");
      setDownloading(false);
    }
  };

  return (
    <Card
      id="update"
      title={
        <>
          <Download className="h-5 w-5" /> Application Updates
        </>
      }
    >
      <div className="flex flex-wrap items-center gap-6 text-sm">
        <span>
          Current Version: <b data-testid="current-version">{version}</b>
        </span>
        {result?.available && (
          <span>
            Latest Version: <b className="text-green-600">{result.latest_version}</b>
          </span>
        )}
      </div>
      {error && <p className="mt-3 rounded bg-red-50 p-2 text-sm text-red-700">{error}</p>}
      {result?.available && result.release_notes && (
        <div className="mt-3 rounded bg-blue-50 p-3 text-sm">
          <p className="font-semibold">What's New:</p>
          <p className="whitespace-pre-line">{result.release_notes}</p>
        </div>
      )}
      {downloading && (
        <div className="mt-3 text-sm">
          <p>
            Downloading update... <span data-testid="download-progress">{progress}%</span>
          </p>
          <div className="h-2 rounded bg-muted">
            <div className="h-2 rounded bg-primary" style={{ width: `${progress}%` }} />
          </div>
        </div>
      )}
      <div className="mt-4 flex gap-2">
        <Button variant="outline" disabled={checking || downloading} onClick={() => void check()}>
          {checking ? "Checking..." : "Check for Updates"}
        </Button>
        {result?.available && (
          <Button disabled={downloading} onClick={() => void install()}>
            {downloading ? "Downloading..." : "Download & Install"}
          </Button>
        )}
      </div>
      <p className="mt-3 text-xs text-muted-foreground">
        {result?.available
          ? "Click 'Download & Install' to update. The app will need to be restarted."
          : "Click 'Check for Updates' to see if a new version is available."}
      </p>
    </Card>
  );
}

export function SettingsPage() {
  const user = useAtomValue(userState);
  const userId = user.userId === undefined || user.userId === null ? "" : String(user.userId);
  const [me, setMe] = useState<Me | null>(null);
  const [loading, setLoading] = useState(true);
  const [active, setActive] = useState<string>("profile");
  const content = useRef<HTMLDivElement>(null);
  const pinnedUntil = useRef(0);

  useEffect(() => {
    let live = true;
    setLoading(true);
    fetchMe<Me>()
      .then(({ data }) => live && setMe(data))
      .catch((error) => console.error("Failed to load profile:", error))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [userId]);

  // The section list follows the scrolling once the profile has loaded.
  useEffect(() => {
    if (loading || !content.current || typeof IntersectionObserver === "undefined") return;
    const ratios = new Map<string, number>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) ratios.set((entry.target as HTMLElement).dataset.section ?? "", entry.isIntersecting ? entry.intersectionRatio : 0);
        if (Date.now() < pinnedUntil.current) return;
        const best = [...ratios.entries()].filter(([, r]) => r > 0).sort((a, b) => b[1] - a[1])[0];
        if (best) setActive(best[0]);
      },
      { root: content.current, rootMargin: "0px 0px -80% 0px", threshold: [0.25, 0.5, 0.75] },
    );
    content.current.querySelectorAll("[data-section]").forEach((el) => observer.observe(el));
    return () => observer.disconnect();
  }, [loading]);

  const go = (id: string) => {
    pinnedUntil.current = Date.now() + 1000;
    setActive(id);
    document.getElementById(id)?.scrollIntoView({ behavior: "smooth", block: "start" });
  };

  const weeklyOff = Array.isArray(me?.weeklyOff) ? (me.weeklyOff as unknown[]).map(String) : [];

  return (
    <div className="flex h-full gap-6 p-6">
      <nav className="sticky top-0 w-64 shrink-0 self-start rounded-xl border p-2">
        {SECTIONS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            aria-current={active === id ? "true" : undefined}
            className={cn("flex w-full items-center justify-between rounded px-3 py-2 text-left text-sm", active === id && "bg-gray-100")}
            onClick={() => go(id)}
          >
            {label}
            {active === id && <Check className="h-4 w-4" />}
          </button>
        ))}
      </nav>
      <div ref={content} className="flex min-w-0 flex-1 flex-col gap-6 overflow-y-auto">
        <Profile me={me} loading={loading} onSaved={setMe} />
        <Preferences me={me} />
        <TrackingAndStartups userId={userId} />
        <Reminder weeklyOff={weeklyOff} />
        <Card id="language" title="Language">
          <p className="mb-2 text-sm">Select Language</p>
          <label className="flex items-center gap-2 text-sm">
            <input type="radio" checked readOnly /> English
          </label>
        </Card>
        <Updates />
        <div className="h-[490px] shrink-0" />
      </div>
    </div>
  );
}

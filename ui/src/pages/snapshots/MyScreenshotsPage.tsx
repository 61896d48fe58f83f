// The user's own screenshots and screen recordings, grouped by the hour of capture.
import { Loader2, Pause, Play, Video, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";

import { pageApiClient } from "@/auth/api";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogLayer, DialogTitle } from "@/components/ui/dialog";
import { cn } from "@/lib/utils";
import { Calendar } from "../shared/Calendar";
import { appOptions, filterGroups, groupByHour, localDay, longDay, previewAt, recordingGroups, videoClock, type Group, type MediaItem, type ShownItem } from "./media";

const ORDINAL = (n: number) => (n % 10 === 1 && n !== 11 ? "st" : n % 10 === 2 && n !== 12 ? "nd" : n % 10 === 3 && n !== 13 ? "rd" : "th");
const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const dayFromKey = (key: string) => {
  const [y, m, d] = key.split("-").map(Number) as [number, number, number];
  return new Date(y, m - 1, d);
};
const longOrdinal = (at: Date) => `${MONTHS[at.getMonth()]} ${at.getDate()}${ORDINAL(at.getDate())}, ${at.getFullYear()}`;

function withTimeout<T>(promise: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    promise.then(
      (v) => (clearTimeout(timer), resolve(v)),
      (e) => (clearTimeout(timer), reject(e)),
    );
  });
}

export function VideoThumbnail({ url, height }: { url: string; height: number }) {
  const [frame, setFrame] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [duration, setDuration] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    const video = document.createElement("video");
    video.muted = true;
    video.crossOrigin = "anonymous";
    video.preload = "metadata";
    const event = (name: string, error: string) =>
      new Promise<void>((resolve, reject) => {
        video.addEventListener(name, () => resolve(), { once: true });
        video.addEventListener("error", () => reject(new Error(error)), { once: true });
      });
    (async () => {
      try {
        const loaded = event("loadedmetadata", "Video load error");
        video.src = url;
        await withTimeout(loaded, 10_000, "Video load timeout");
        if (Number.isFinite(video.duration) && live) setDuration(video.duration);
        const seeked = event("seeked", "Seek error");
        video.currentTime = previewAt(video.duration || 0);
        await withTimeout(seeked, 5000, "Seek timeout");
        const canvas = document.createElement("canvas");
        canvas.width = 320;
        canvas.height = 180;
        canvas.getContext("2d")?.drawImage(video, 0, 0, 320, 180);
        if (live) setFrame(canvas.toDataURL("image/jpeg", 0.8));
      } catch (error) {
        console.error("Failed to generate video thumbnail:", error);
        if (live) setFailed(true);
      }
    })();
    return () => {
      live = false;
      video.removeAttribute("src");
    };
  }, [url]);
  return (
    <div className="group relative w-full overflow-hidden rounded bg-gray-900 text-white" style={{ height }}>
      {frame ? (
        <img src={frame} alt="" className="h-full w-full object-cover" />
      ) : failed ? (
        <div className="flex h-full flex-col items-center justify-center gap-1 text-xs">
          <Video className="h-6 w-6" /> Preview unavailable
        </div>
      ) : (
        <div className="flex h-full flex-col items-center justify-center gap-1 text-xs">
          <Loader2 className="h-5 w-5 animate-spin" /> Loading preview...
        </div>
      )}
      <span className="absolute left-2 top-2 flex items-center gap-1 rounded bg-red-600 px-1 text-[10px] font-bold">
        <span className="h-1.5 w-1.5 animate-pulse rounded-full bg-white" /> REC
      </span>
      {duration !== null && <span className="absolute bottom-2 right-2 rounded bg-black/70 px-1 text-[10px]">{videoClock(duration)}</span>}
      <Play className="absolute left-1/2 top-1/2 h-8 w-8 -translate-x-1/2 -translate-y-1/2 opacity-0 group-hover:opacity-100" />
    </div>
  );
}

export function VideoPlayer({ url, onClose }: { url: string; onClose: () => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const [controls, setControls] = useState(true);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const show = () => {
    if (controls && hideTimer.current !== undefined) return;
    setControls(true);
    if (hideTimer.current !== undefined) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => {
      hideTimer.current = undefined;
      if (!video.current?.paused) setControls(false);
    }, 3000);
  };
  useEffect(() => {
    video.current?.play().catch(() => console.log("Auto-play was prevented"));
    show();
    return () => clearTimeout(hideTimer.current);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const toggle = () => {
    const v = video.current;
    if (!v) return;
    if (v.paused) void v.play().catch(() => {});
    else v.pause();
  };
  return (
    <div
      className="relative w-[80vw] max-w-4xl"
      onMouseMove={show}
      onMouseLeave={() => {
        if (!video.current?.paused) setControls(false);
      }}
    >
      <video
        ref={video}
        src={url}
        className="w-full rounded"
        onClick={toggle}
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
        onTimeUpdate={(e) => setPosition(e.currentTarget.currentTime)}
        onLoadedMetadata={(e) => setDuration(e.currentTarget.duration)}
      />
      {controls && (
        <div className="absolute inset-x-0 bottom-0 flex items-center gap-2 bg-black/60 p-2 text-xs text-white">
          <button type="button" aria-label={playing ? "Pause" : "Play"} onClick={toggle}>
            {playing ? <Pause className="h-4 w-4" /> : <Play className="h-4 w-4" />}
          </button>
          <div
            role="slider"
            aria-label="Seek"
            aria-valuenow={Math.round(position)}
            className="h-1 flex-1 cursor-pointer rounded bg-white/30"
            onClick={(e) => {
              const box = e.currentTarget.getBoundingClientRect();
              if (video.current && duration) video.current.currentTime = ((e.clientX - box.left) / box.width) * duration;
            }}
          >
            <div className="h-1 rounded bg-white" style={{ width: `${duration ? (position / duration) * 100 : 0}%` }} />
          </div>
          <span>
            {videoClock(position)} / {videoClock(duration || 0)}
          </span>
          <button type="button" aria-label="Close player" onClick={onClose}>
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
    </div>
  );
}

function ScreenshotTile({ item, onOpen }: { item: ShownItem; onOpen: () => void }) {
  return (
    <button type="button" className="overflow-hidden rounded-lg border text-left" onClick={onOpen}>
      <img src={item.url} alt={item.title} className="h-32 w-full object-cover" />
      <div className="p-2 text-xs">
        <p className="font-bold">
          {item.title}
          {item.screen > 1 && <span className="font-normal text-gray-500"> (Screen {item.screen})</span>}
        </p>
        <p>{item.dateTime}</p>
        <p>{item.person}</p>
      </div>
    </button>
  );
}

function RecordingTile({ item, height, onOpen }: { item: ShownItem; height: number; onOpen: () => void }) {
  return (
    <button type="button" className="overflow-hidden rounded-lg border text-left" onClick={onOpen}>
      <VideoThumbnail url={item.url} height={height} />
      <div className="p-2 text-xs">
        <p className="font-bold">{item.person}</p>
        <p>{item.dateTime}</p>
        <p className="flex items-center gap-1">
          <Video className="h-3 w-3" /> Screen Recording
        </p>
      </div>
    </button>
  );
}

function GroupCards({
  groups,
  kind,
  onOpen,
}: {
  groups: Group[];
  kind: "screenshot" | "recording";
  onOpen: (item: ShownItem) => void;
}) {
  const [all, setAll] = useState<Group | null>(null);
  const countText = (g: Group) => (kind === "screenshot" ? `${g.count} Screenshots` : `${g.count} Recording${g.count > 1 ? "s" : ""}`);
  const limit = kind === "screenshot" ? 8 : 4;
  return (
    <>
      {groups.map((g) => (
        <section key={g.key} data-testid="media-group" className="rounded-xl border p-4">
          <div className="mb-3 flex items-center justify-between">
            <div>
              <h3 className="font-semibold">{g.title}</h3>
              <p className="text-xs text-muted-foreground">{countText(g)}</p>
            </div>
            <Button variant="outline" size="sm" onClick={() => setAll(g)}>
              View All
            </Button>
          </div>
          <div className={cn("grid gap-3 sm:grid-cols-2", kind === "screenshot" ? "lg:grid-cols-4" : "lg:grid-cols-4")}>
            {g.items.slice(0, limit).map((item, i) =>
              kind === "screenshot" ? (
                <ScreenshotTile key={i} item={item} onOpen={() => onOpen(item)} />
              ) : (
                <RecordingTile key={i} item={item} height={160} onOpen={() => onOpen(item)} />
              ),
            )}
          </div>
        </section>
      ))}
      <Dialog open={all !== null} onOpenChange={(open) => !open && setAll(null)}>
        <DialogContent className="max-w-5xl" closeButton aria-describedby={undefined}>
          {all && (
            <>
              <DialogTitle>
                {all.title} - {countText(all)}
              </DialogTitle>
              <div className={cn("grid max-h-[70vh] gap-3 overflow-y-auto", kind === "screenshot" ? "grid-cols-5" : "grid-cols-3")}>
                {all.items.map((item, i) =>
                  kind === "screenshot" ? (
                    <ScreenshotTile key={i} item={item} onOpen={() => onOpen(item)} />
                  ) : (
                    <RecordingTile key={i} item={item} height={192} onOpen={() => onOpen(item)} />
                  ),
                )}
              </div>
              <p className="text-sm text-muted-foreground">
                Showing {all.items.length} {kind === "screenshot" ? "screenshots" : "recordings"}
              </p>
            </>
          )}
        </DialogContent>
      </Dialog>
    </>
  );
}

function AppFilter({ options, value, onChange }: { options: string[]; value: string; onChange: (v: string) => void }) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const all = [{ value: "all", name: "All Apps & Windows" }, ...options.map((o) => ({ value: o, name: o }))];
  const chosen = all.find((o) => o.value === value);
  const matches = all.filter((o) => o.name.toLowerCase().includes(search.toLowerCase()));
  return (
    <div className="relative">
      <Button variant="outline" size="sm" onClick={() => setOpen((o) => !o)}>
        {chosen ? chosen.name : "Filter by App"}
      </Button>
      {open && (
        <div className="absolute right-0 z-30 mt-1 w-64 rounded-md border bg-background p-2 shadow">
          <input className="mb-2 w-full rounded border px-2 py-1 text-sm" placeholder="Search apps & websites..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <div className="max-h-60 overflow-y-auto">
            {matches.length === 0 ? (
              <p className="p-2 text-sm">No apps found</p>
            ) : (
              matches.map((o) => (
                <button
                  key={o.value}
                  type="button"
                  className={cn("block w-full rounded px-2 py-1 text-left text-sm hover:bg-accent", o.value === value && "bg-accent")}
                  onClick={() => {
                    onChange(o.value);
                    setOpen(false);
                    setSearch("");
                  }}
                >
                  {o.name}
                </button>
              ))
            )}
          </div>
          <p className="mt-2 border-t pt-1 text-xs text-muted-foreground">{all.length} apps available</p>
        </div>
      )}
    </div>
  );
}

function DayFilter({ value, onChange }: { value: string | null; onChange: (v: string | null) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="relative">
      <Button variant="outline" size="sm" onClick={() => setOpen((o) => !o)}>
        {value ? longOrdinal(dayFromKey(value)) : "Pick a date"}
      </Button>
      {open && (
        <div className="absolute right-0 z-30 mt-1 grid gap-2 rounded-md border bg-background p-2 shadow">
          <select
            aria-label="Relative day"
            className="rounded border px-2 py-1 text-sm"
            value=""
            onChange={(e) => {
              const at = new Date();
              at.setDate(at.getDate() + Number(e.target.value));
              onChange(localDay(at));
              setOpen(false);
            }}
          >
            <option value="" disabled>
              Select
            </option>
            <option value="0">Today</option>
            <option value="-1">Yesterday</option>
            <option value="-3">3 days ago</option>
            <option value="-7">1 week ago</option>
          </select>
          <Calendar
            from={value ? dayFromKey(value) : null}
            initial={value ? dayFromKey(value) : null}
            onPick={(picked) => {
              onChange(localDay(picked));
              setOpen(false);
            }}
          />
        </div>
      )}
    </div>
  );
}

function useRecordings(active: boolean) {
  const [state, setState] = useState<{ loading: boolean; failed: boolean; items: MediaItem[] }>({ loading: true, failed: false, items: [] });
  useEffect(() => {
    if (!active) return;
    let live = true;
    setState((s) => ({ ...s, loading: true, failed: false }));
    pageApiClient
      .get<{ data?: { recordings?: MediaItem[] } }>("/media/my/recordings")
      .then(({ data }) => live && setState({ loading: false, failed: false, items: data?.data?.recordings ?? [] }))
      .catch(() => live && setState({ loading: false, failed: true, items: [] }));
    return () => {
      live = false;
    };
  }, [active]);
  return state;
}

export function MyScreenshotsPage() {
  const [tab, setTab] = useState<"screenshots" | "recordings">("screenshots");
  const [sort, setSort] = useState<"new" | "old">("new");
  const [app, setApp] = useState("all");
  const [day, setDay] = useState<string | null>(null);
  const [screenshots, setScreenshots] = useState<MediaItem[]>([]);
  const [viewing, setViewing] = useState<ShownItem | null>(null);
  const [playing, setPlaying] = useState<ShownItem | null>(null);
  const recordings = useRecordings(tab === "recordings");

  useEffect(() => {
    Promise.all([
      pageApiClient.get<{ data?: { screenshots?: MediaItem[] } }>("/media/my/screenshots"),
      pageApiClient.get<{ data?: { recordings?: MediaItem[] } }>("/media/my/recordings"),
    ])
      .then(([shots]) => setScreenshots(shots.data?.data?.screenshots ?? []))
      .catch((error) => console.error("Failed to fetch media:", error));
  }, []);

  const shotGroups = useMemo(() => groupByHour(screenshots, "screenshot"), [screenshots]);
  const shownShots = filterGroups(shotGroups, sort, app, day);
  const recGroups = useMemo(() => recordingGroups(recordings.items), [recordings.items]);
  const shownRecs = filterGroups(recGroups, sort, "all", day);
  const dayText = day ? longDay(dayFromKey(day)) : "";

  return (
    <div className="flex flex-col gap-4 p-6">
      <div className="flex flex-wrap items-center gap-2">
        <div role="tablist" className="flex gap-1">
          {(["screenshots", "recordings"] as const).map((t) => (
            <Button
              key={t}
              role="tab"
              aria-selected={tab === t}
              variant={tab === t ? "default" : "outline"}
              size="sm"
              onClick={() => {
                setTab(t);
                if (t === "recordings") setApp("all");
              }}
            >
              {t === "screenshots" ? "Screenshots" : "Screen Recordings"}
            </Button>
          ))}
        </div>
        <div className="ml-auto flex items-center gap-2">
          {tab === "screenshots" && <AppFilter options={appOptions(shotGroups)} value={app} onChange={setApp} />}
          <DayFilter value={day} onChange={setDay} />
          <select aria-label="Sort" className="rounded border px-2 py-1 text-sm" value={sort} onChange={(e) => setSort(e.target.value as "new" | "old")}>
            <option value="new">Newest</option>
            <option value="old">Oldest</option>
          </select>
        </div>
      </div>

      {tab === "screenshots" ? (
        shownShots.length === 0 ? (
          <p className="p-6 text-center text-sm text-muted-foreground">{day ? `No screenshots found for ${dayText}` : "No screenshots found."}</p>
        ) : (
          <GroupCards groups={shownShots} kind="screenshot" onOpen={setViewing} />
        )
      ) : recordings.loading ? (
        <p className="p-6 text-center text-sm">Loading…</p>
      ) : recordings.failed ? (
        <p className="p-6 text-center text-sm text-red-600">Failed to load recordings.</p>
      ) : shownRecs.length === 0 ? (
        <p className="p-6 text-center text-sm text-muted-foreground">{day ? `No recordings found for ${dayText}` : "No recordings found."}</p>
      ) : (
        <GroupCards groups={shownRecs} kind="recording" onOpen={setPlaying} />
      )}

      {viewing && (
        <DialogLayer label="Screenshot" onClose={() => setViewing(null)}>
          <img src={viewing.url} alt="Full Screen Screenshot" className="max-h-[80vh] bg-white" />
          <button type="button" aria-label="Close viewer" className="absolute right-4 top-4 rounded-full bg-white p-2 text-black" onClick={() => setViewing(null)}>
            <X className="h-5 w-5" />
          </button>
        </DialogLayer>
      )}
      {playing && (
        <DialogLayer label="Screen recording" onClose={() => setPlaying(null)}>
          <VideoPlayer url={playing.url} onClose={() => setPlaying(null)} />
        </DialogLayer>
      )}
    </div>
  );
}

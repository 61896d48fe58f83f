// The page's only way to the native side.
import { EventHub, type EventHandler, type Transport } from "./transport";
import { WebKitTransport, shellObject } from "./webkit";

export type { EventHandler, Transport } from "./transport";

// Outside the desktop shell (a plain browser) there is no native side to reach.
const unavailable: Transport = {
  invoke: async (command) => {
    throw `Native bridge unavailable: ${command}`;
  },
  listen: () => () => {},
};

let current: Transport | undefined;

function transport(): Transport {
  if (!current) {
    const shell = shellObject();
    current = shell ? new WebKitTransport(shell) : unavailable;
  }
  return current;
}

// Replaces the transport (tests); undefined returns to the one the page finds itself.
export function setTransport(next: Transport | undefined): void {
  current = next;
}

export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return transport().invoke(command, args) as Promise<T>;
}

// Events one page sends to every window of the application. The windows share one web
// context, so a write to local storage reaches the others as a "storage" event; the
// sending window delivers to itself directly. The key is removed again at once.
const PAGE_EVENT_KEY = "vlPageEvent";
const pageEvents = new EventHub();
let pageEventsHooked = false;

function hookPageEvents(): void {
  if (pageEventsHooked || typeof window === "undefined") return;
  pageEventsHooked = true;
  window.addEventListener("storage", (e) => {
    if (e.key !== PAGE_EVENT_KEY || !e.newValue) return;
    try {
      const { event, payload } = JSON.parse(e.newValue);
      if (typeof event === "string") pageEvents.emit(event, payload ?? null);
    } catch {
      // not one of ours
    }
  });
}

export function emitToAllWindows(event: string, payload: unknown = null): void {
  hookPageEvents();
  localStorage.setItem(PAGE_EVENT_KEY, JSON.stringify({ event, payload, nonce: `${Date.now()}-${Math.random()}` }));
  localStorage.removeItem(PAGE_EVENT_KEY);
  pageEvents.emit(event, payload);
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  hookPageEvents();
  const offNative = transport().listen(event, handler as EventHandler);
  const offPage = pageEvents.listen(event, handler as EventHandler);
  return () => {
    offNative();
    offPage();
  };
}

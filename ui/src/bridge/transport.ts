// A transport carries commands to the native side and native events back to the page.
export type EventHandler = (payload: unknown) => void;

export interface Transport {
  // Resolves with the command's JSON answer or rejects with its error text (a string).
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  // Registers a handler and returns the function that removes it.
  listen(event: string, handler: EventHandler): () => void;
}

// Handlers by event name, shared by the transports that deliver events.
export class EventHub {
  private handlers = new Map<string, Set<EventHandler>>();

  listen(event: string, handler: EventHandler): () => void {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    // Wrap so that one handler listening twice gets two independent registrations.
    const entry: EventHandler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  emit(event: string, payload: unknown): void {
    const set = this.handlers.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`❌ Bridge: handler of ${event} failed:`, error);
      }
    }
  }
}

// Error texts reach the page as plain strings, whatever threw them.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

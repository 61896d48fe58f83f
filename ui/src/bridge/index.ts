// The page's only way to the native side.
import { type EventHandler, type Transport } from "./transport";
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

export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  return transport().listen(event, handler as EventHandler);
}

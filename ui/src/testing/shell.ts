// A FakeTransport that also plays the shell's services: the key-value store (kept in
// `store`, saved copies in `saved`) and notifications (shown ones in `notifications`).
import { FakeTransport } from "@/bridge/fake";

export interface FakeShell {
  fake: FakeTransport;
  store: Map<string, unknown>;
  saved: Map<string, unknown>[];
  notifications: unknown[];
}

export function fakeShell(
  initialStore: Record<string, unknown> = {},
  { notificationsGranted = true } = {},
): FakeShell {
  const store = new Map(Object.entries(initialStore));
  const saved: Map<string, unknown>[] = [];
  const notifications: unknown[] = [];
  const fake = new FakeTransport()
    .answer("plugin:store|load", 1)
    .answer("plugin:store|get", ({ key }: Record<string, unknown>) => store.get(String(key)) ?? null)
    .answer("plugin:store|set", ({ key, value }: Record<string, unknown>) => {
      store.set(String(key), value);
    })
    .answer("plugin:store|delete", ({ key }: Record<string, unknown>) => {
      store.delete(String(key));
    })
    .answer("plugin:store|save", () => {
      saved.push(new Map(store));
    })
    .answer("plugin:notification|is_permission_granted", notificationsGranted)
    .answer("plugin:notification|request_permission", notificationsGranted ? "granted" : "denied")
    .answer("plugin:notification|notify", ({ options }: Record<string, unknown>) => {
      notifications.push(options);
    });
  return { fake, store, saved, notifications };
}

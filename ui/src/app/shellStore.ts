// The shell's key-value store ("store.dat"): opened by file name, values are JSON values.
// Writers set or delete several keys and then save once, which writes the file.
import { invoke } from "@/bridge";

export const STORE_FILE = "store.dat";

export interface ShellStore {
  // The value under `key`, or null when there is none.
  get<T = unknown>(key: string): Promise<T | null>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<void>;
  save(): Promise<void>;
}

export async function openStore(path: string = STORE_FILE): Promise<ShellStore> {
  const rid = await invoke<number>("plugin:store|load", { path });
  return {
    get: async <T>(key: string) => ((await invoke<T | null>("plugin:store|get", { rid, key })) ?? null),
    set: async (key, value) => {
      await invoke("plugin:store|set", { rid, key, value });
    },
    delete: async (key) => {
      await invoke("plugin:store|delete", { rid, key });
    },
    save: async () => {
      await invoke("plugin:store|save", { rid });
    },
  };
}

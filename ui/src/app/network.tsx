// Whether the computer is online and whether the service answers, for the whole page.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";

import { invoke } from "@/bridge";

export interface NetworkStatus {
  isOnline: boolean;
  isApiReachable: boolean;
  isChecking: boolean;
  responseTime: number | null;
  lastChecked: number | null;
  forceCheck: () => Promise<void>;
}

interface ConnectivityStatus {
  is_online: boolean;
  api_reachable: boolean;
  response_time_ms: number | null;
  error: string | null;
}

export const NETWORK_CHECK_INTERVAL_MS = 30_000;
const FAILURE_LIMIT = 2;

const NetworkContext = createContext<NetworkStatus>({
  isOnline: true,
  isApiReachable: true,
  isChecking: false,
  responseTime: null,
  lastChecked: null,
  forceCheck: async () => {},
});

type Status = Omit<NetworkStatus, "forceCheck">;

export function NetworkProvider({ children }: { children: ReactNode }) {
  const [status, setStatus] = useState<Status>({
    isOnline: true,
    isApiReachable: true,
    isChecking: false,
    responseTime: null,
    lastChecked: null,
  });
  const failures = useRef(0);

  const check = useCallback(async () => {
    setStatus((s) => ({ ...s, isChecking: true }));
    try {
      const answer = await invoke<ConnectivityStatus>("test_network_status");
      let online: boolean | undefined;
      if (answer.is_online === true) {
        failures.current = 0;
        online = true;
      } else {
        failures.current += 1;
        if (failures.current >= FAILURE_LIMIT) online = false;
        else
          console.log(
            `⚠️ Internet check failed (${failures.current}/${FAILURE_LIMIT}), waiting for confirmation`,
          );
      }
      if (answer.error) console.warn("Network check warning:", answer.error);
      setStatus((s) => ({
        ...s,
        isOnline: online ?? s.isOnline,
        isApiReachable: answer.api_reachable === true,
        responseTime: answer.response_time_ms ?? null,
        lastChecked: Date.now(),
        isChecking: false,
      }));
    } catch (error) {
      console.error("❌ Network check failed:", error);
      failures.current += 1;
      const down = failures.current >= FAILURE_LIMIT;
      setStatus((s) => ({
        ...s,
        isOnline: down ? false : s.isOnline,
        responseTime: down ? null : s.responseTime,
        isChecking: false,
      }));
    }
  }, []);

  const forceCheck = useCallback(async () => {
    console.log("🔄 Force checking network status...");
    await check();
  }, [check]);

  useEffect(() => {
    void check();
    const timer = setInterval(() => void check(), NETWORK_CHECK_INTERVAL_MS);
    const onOnline = () => {
      console.log("🟢 Browser detected online event");
      failures.current = 0;
      void check();
    };
    const onOffline = () => {
      console.log("🔴 Browser detected offline event, verifying...");
      failures.current += 1;
      void check();
    };
    window.addEventListener("online", onOnline);
    window.addEventListener("offline", onOffline);
    return () => {
      clearInterval(timer);
      window.removeEventListener("online", onOnline);
      window.removeEventListener("offline", onOffline);
    };
  }, [check]);

  return (
    <NetworkContext.Provider value={{ ...status, forceCheck }}>{children}</NetworkContext.Provider>
  );
}

export function useNetwork(): NetworkStatus {
  return useContext(NetworkContext);
}

// The tracking providers as the provider tree mounts them.
export { GlobalTimerProvider } from "./GlobalTimerProvider";
export { IdleTimeoutProvider } from "./IdleTimeoutProvider";
export { SessionStatsSync } from "./SessionStatsSync";

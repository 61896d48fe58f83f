// The page heartbeat: the signed-in user's work time reported to the attendance endpoint.
import { pageApiClient } from "./api";

export async function sendAttendanceHeartbeat(trackedSeconds: number): Promise<void> {
  await pageApiClient.post("/logs/attendance/heartbeat", {
    trackedSeconds: Math.floor(trackedSeconds),
  });
}

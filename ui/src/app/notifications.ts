// Desktop notifications through the shell's notification service.
import { invoke } from "@/bridge";

export interface AppNotification {
  title: string;
  body: string;
}

export type NotificationPermission = "granted" | "denied" | "default";

export async function isNotificationPermissionGranted(): Promise<boolean> {
  return (await invoke<boolean>("plugin:notification|is_permission_granted")) === true;
}

export function requestNotificationPermission(): Promise<NotificationPermission> {
  return invoke<NotificationPermission>("plugin:notification|request_permission");
}

// Asks for permission when it is not granted yet.
export async function ensureNotificationPermission(): Promise<void> {
  if (!(await isNotificationPermissionGranted())) await requestNotificationPermission();
}

// The page's one way to raise a desktop notification; without permission it is dropped.
export async function sendAppNotification(notification: AppNotification): Promise<void> {
  let granted = false;
  try {
    granted = await isNotificationPermissionGranted();
  } catch (error) {
    console.warn("⚠️ sendAppNotification: permission check failed:", error);
  }
  if (!granted) {
    console.log(
      "sendAppNotification: OS permission not granted, notification suppressed:",
      notification.title,
    );
    return;
  }
  try {
    await invoke("plugin:notification|notify", {
      options: { title: notification.title, body: notification.body },
    });
  } catch (error) {
    console.error("❌ sendAppNotification: failed to show notification:", error);
  }
}

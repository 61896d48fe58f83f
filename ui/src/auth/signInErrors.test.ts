import { describe, expect, it } from "vitest";

import { classifySignInError, isPlainEmail, isStrictEmail, parseActiveSession } from "./signInErrors";

const WRAP = "Unable to login. Please check your internet connection and try again. Error: ";

describe("sign-in failures", () => {
  it.each([
    // row 1
    ["Incorrect password.", "auth", "Incorrect email or password. Please try again."],
    [WRAP + "Incorrect password.", "auth", "Incorrect email or password. Please try again."],
    ["Login failed (401): invalid credentials", "auth", "Incorrect email or password. Please try again."],
    // row 2
    ["Login failed (404): ", "auth", "No account found with that email. Please check your email or contact your administrator."],
    ["Login failed (401 Unauthorized): user not found", "auth", "No account found with that email. Please check your email or contact your administrator."],
    ["Account not found", "auth", "No account found with that email. Please check your email or contact your administrator."],
    // row 3, before the 403 rows
    ["Login failed (403): ACCOUNT_DEACTIVATED", "account", "Your account has been deactivated. Please contact your administrator to regain access."],
    ["Login failed (401): account archived", "account", "Your account has been deactivated. Please contact your administrator to regain access."],
    // rows 4 to 6
    ["Login failed (403): {\"code\":\"DESKTOP_ACCESS_RESTRICTED\"}", "auth", "Desktop access is restricted for your account. Please use the web application instead."],
    ["Login failed (403): web_access_restricted", "auth", "There may be a configuration issue with your desktop access. Please contact your administrator."],
    ["Login failed (403): forbidden", "auth", "Access denied. You don't have permission to use this application."],
    // row 7
    ["Login failed (429): slow down", "auth", "Too many login attempts. Please wait a few minutes before trying again."],
    ["Too many requests", "auth", "Too many login attempts. Please wait a few minutes before trying again."],
    // row 8, 9
    ["Login failed (400): bad body", "validation", "Please check your email and password and try again."],
    ["Login failed (500): boom", "server", "The server is experiencing issues. Please try again in a few moments."],
    ["Login failed (503): maintenance", "server", "The server is experiencing issues. Please try again in a few moments."],
    // rows 10 to 13 match their reasons inside the offline wrapper
    [WRAP + "No cached session for this user", "network", "You're offline and have no saved session. Please connect to the internet to log in."],
    [WRAP + "Offline session needs to be refreshed", "network", "Your offline session needs to be refreshed. Please connect to the internet and log in once to continue."],
    [WRAP + "Session expired", "auth", "Your session has expired. Please connect to the internet and sign in again."],
    [WRAP + "No cached profile", "network", "You're offline and this account has never been used on this device. Please connect to the internet to log in."],
    // row 14
    [WRAP + "timeout", "network", "Unable to reach the server. Please check your internet connection and try again."],
    ["API request failed: dns", "network", "Unable to reach the server. Please check your internet connection and try again."],
    ["Connection refused", "network", "Unable to reach the server. Please check your internet connection and try again."],
    // no Secret Service on the bus, before row 14 (the bus's own words may sound like a network failure)
    [
      "Failed to save tokens: Failed to save access token: Couldn't access platform secure storage: The name org.freedesktop.secrets was not provided by any .service files",
      "server",
      "No keyring service is running: Vantrell keeps your sign-in in the desktop keyring (Secret Service)",
    ],
    [
      "Failed to save tokens: Failed to save access token: Couldn't access platform secure storage: Could not connect: Connection refused",
      "server",
      "No keyring service is running: Vantrell keeps your sign-in in the desktop keyring (Secret Service)",
    ],
    // row 15
    ["Failed to save tokens: keyring locked", "server", "Failed to save your session securely. Please try signing in again."],
    [
      "Failed to save tokens: Failed to save access token: Platform secure storage failure: the keyring is locked",
      "server",
      "Failed to save your session securely. Please try signing in again.",
    ],
    // row 17
    ["what?", "server", "Something went wrong. Please try again or contact support if the issue persists."],
    ["", "server", "Something went wrong. Please try again or contact support if the issue persists."],
  ])("%j shows a %s message", (text, kind, message) => {
    expect(classifySignInError(text)).toEqual({ kind, message });
  });

  it("counts a web view without network as row 14", () => {
    expect(classifySignInError("what?", true).message).toBe(
      "Unable to reach the server. Please check your internet connection and try again.",
    );
  });

  it.each([
    ["ACTIVE_SESSION:Work laptop|5 minutes ago|1", { deviceName: "Work laptop", lastSeen: "5 minutes ago", isTracking: true }],
    ["active_session:Desk PC|yesterday|true", { deviceName: "Desk PC", lastSeen: "yesterday", isTracking: true }],
    ["ACTIVE_SESSION:||0", { deviceName: "another device", lastSeen: "recently", isTracking: false }],
    ["ACTIVE_SESSION:Desk|now|false", { deviceName: "Desk", lastSeen: "now", isTracking: false }],
    ["ACTIVE_SESSION:", { deviceName: "another device", lastSeen: "recently", isTracking: false }],
  ])("%j opens the active-session dialog", (text, session) => {
    expect(classifySignInError(text)).toEqual({ kind: null, message: null, activeSession: session });
    expect(parseActiveSession(text)).toEqual(session);
  });
});

describe("e-mail rules", () => {
  it.each([
    ["ada@example.com", true, true],
    ["o'neil+tag@mail.example.co", true, true],
    ["a@b.c", true, false],
    [".ada@example.com", true, false],
    ["ada.@example.com", true, false],
    ["ad..a@example.com", true, false],
    ["ada@-example.com", true, false],
    ["ada@example..com", true, false],
    ["ada@example.c0m", true, false],
    [" ada@example.com", false, false],
    ["ada@example", false, false],
    ["", false, false],
  ])("%j: plain %s, strict %s", (email, plain, strict) => {
    expect(isPlainEmail(email)).toBe(plain);
    expect(isStrictEmail(email)).toBe(strict);
  });
});

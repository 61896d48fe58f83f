import assert from "node:assert/strict";
import { test } from "node:test";

import { HEARTBEAT_OK, assertClean, fireDbReady, quietShell, session } from "./fixtures.mjs";
import { flowSetup, openPage, until } from "./harness.mjs";

const env = flowSetup();

test("the page starts up signed out, lands on /signin and starts auto-sync through the shell", async () => {
  const { page, console, errors, close } = await openPage(env.browser, quietShell());
  try {
    await page.goto(`${env.site.origin}/index.html`);
    await page.waitForFunction(() =>
      window.__shellCalls.some((c) => c.cmd === "start_background_auto_sync"),
    );
    await page.waitForFunction(() => window.location.pathname === "/signin");

    assert.equal(await page.title(), "Vantrell");
    const commands = await page.evaluate(() => window.__shellCalls.map((c) => c.cmd));
    // Start-up decides about the session before anything below it starts.
    assert.ok(
      commands.indexOf("get_desktop_auth_status") < commands.indexOf("start_background_auto_sync"),
      commands.join(", "),
    );
    assert.equal(commands.filter((c) => c === "start_background_auto_sync").length, 1);
    await page.waitForFunction(() => document.documentElement.classList.contains("light"));
    const line = "✅ Auto-sync started: Background auto-sync started";
    await until(() => console.includes(line), line);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("a refused command reaches the page as its error text", async () => {
  const { page, console, close } = await openPage(
    env.browser,
    quietShell({
      start_background_auto_sync: { err: "Command start_background_auto_sync not allowed by ACL" },
    }),
  );
  try {
    await page.goto(`${env.site.origin}/analytics`);
    await page.waitForFunction(() => window.__shellCalls.length > 0);
    await page.waitForFunction(() => window.location.pathname === "/signin");
    const line =
      "❌ Failed to start auto-sync: Command start_background_auto_sync not allowed by ACL";
    await until(() => console.includes(line), line);
  } finally {
    await close();
  }
});

test("a remembered session does not wait out the database wait: the one db-ready is heard", async () => {
  const { page, shell, errors, close } = await openPage(
    env.browser,
    quietShell({ get_desktop_auth_status: { ok: session() } }),
    { api: HEARTBEAT_OK },
  );
  try {
    // With the page's time stopped only the event, never the fallback wait, lets start-up
    // go on to its break check.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.goto(`${env.site.origin}/index.html`);
    await fireDbReady(page, shell);
    await until(() => shell.callsOf("check_break_on_startup").length === 1, "the break check");
    await page.clock.resume();
    await page.getByText("Hope you have an awesome day ahead!").waitFor();
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

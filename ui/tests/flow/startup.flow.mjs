import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchChromium, openPage, serveBuild, until } from "./harness.mjs";

const dist = process.env.VL_UI_DIST;
let site;
let browser;

before(async () => {
  assert.ok(dist, "VL_UI_DIST names the front end build");
  site = await serveBuild(dist);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  site?.close();
});

test("the page loads, lands on / and starts auto-sync through the shell", async () => {
  const { page, console, errors, close } = await openPage(browser, {
    start_background_auto_sync: { ok: "Background auto-sync started" },
  });
  try {
    await page.goto(`${site.origin}/index.html`);
    await page.waitForFunction(() =>
      window.__shellCalls.some((c) => c.cmd === "start_background_auto_sync"),
    );
    await page.waitForFunction(() => window.location.pathname === "/");

    assert.equal(await page.title(), "Vantrell");
    assert.deepEqual(await page.evaluate(() => window.__shellCalls), [
      { cmd: "start_background_auto_sync", args: {} },
    ]);
    await page.waitForFunction(() => document.documentElement.classList.contains("light"));
    const line = "✅ Auto-sync started: Background auto-sync started";
    await until(() => console.includes(line), line);
    assert.deepEqual(errors, []);
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
  } finally {
    await close();
  }
});

test("a refused command reaches the page as its error text", async () => {
  const { page, console, close } = await openPage(browser, {
    start_background_auto_sync: { err: "Command start_background_auto_sync not allowed by ACL" },
  });
  try {
    await page.goto(`${site.origin}/analytics`);
    await page.waitForFunction(() => window.__shellCalls.length > 0);
    await page.waitForFunction(() => window.location.pathname === "/");
    const line =
      "❌ Failed to start auto-sync: Command start_background_auto_sync not allowed by ACL";
    await until(() => console.includes(line), line);
  } finally {
    await close();
  }
});

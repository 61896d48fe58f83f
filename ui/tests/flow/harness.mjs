// Shared pieces of the page flows: the built pages on 127.0.0.1, Debian's Chromium, and a
// fake desktop shell that answers the page's commands.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

// Serves the build as the shell does: a path that names no file gets the entry page.
export async function serveBuild(dist) {
  if (!existsSync(join(dist, "index.html"))) throw new Error(`no front end build in ${dist}`);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    let file = normalize(join(dist, path));
    if (!file.startsWith(dist + sep) || !existsSync(file) || !statSync(file).isFile()) {
      file = join(dist, "index.html");
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

export async function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// The service's API as the page is built to reach it (the build's default base address).
// The base the pages under test were built with (test builds point it at a local service).
export const PAGE_API_BASE = process.env.VL_PAGE_API_BASE || "https://app.vantrell.com/api/v1";

// Runs in the page before its scripts: stands in for the shell's global object `vlShell`
// (calls recorded in window.__shellCalls and answered by the test's side through the
// binding __vlShellAnswer as {ok: value} or {err: text}), sets the window label as the shell
// does, and records policy violations. `window.__vlEmit(event, payload)` lets a flow send a
// native event to the page's listeners.
function installFakeShell(label) {
  window.__vlWindowLabel = label;
  window.__shellCalls = [];
  window.__policyViolations = [];
  document.addEventListener("securitypolicyviolation", (e) =>
    window.__policyViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
  );
  const listeners = new Map();
  window.vlShell = {
    async invoke(cmd, args = {}) {
      const message = { cmd, args };
      window.__shellCalls.push(message);
      const reply = await window.__vlShellAnswer(message);
      if (reply && "err" in reply) throw reply.err;
      return reply?.ok;
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
    services: {},
  };
  window.__vlEmit = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
}

// The shell's side of the fake: scripted answers ({ok}, {err}, or a function of the
// arguments returning one), a key-value store that outlives reloads, notifications.
function fakeShell(answers, store, notificationsGranted) {
  const shell = {
    answers: { ...answers },
    calls: [],
    store: new Map(Object.entries(store)),
    saves: 0,
    notifications: [],
    callsOf(cmd) {
      return shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
  };
  const services = {
    "plugin:store|load": () => ({ ok: 1 }),
    "plugin:store|get": ({ key }) => ({ ok: shell.store.has(key) ? shell.store.get(key) : null }),
    "plugin:store|set": ({ key, value }) => (shell.store.set(key, value), { ok: null }),
    "plugin:store|delete": ({ key }) => (shell.store.delete(key), { ok: null }),
    "plugin:store|save": () => ((shell.saves += 1), { ok: null }),
    "plugin:notification|is_permission_granted": () => ({ ok: notificationsGranted }),
    "plugin:notification|request_permission": () => ({
      ok: notificationsGranted ? "granted" : "denied",
    }),
    "plugin:notification|notify": ({ options }) => (shell.notifications.push(options), { ok: null }),
  };
  shell.answer = async (message) => {
    shell.calls.push(message);
    const scripted = shell.answers[message.cmd] ?? services[message.cmd];
    if (scripted === undefined) return { err: `Command ${message.cmd} not found` };
    return typeof scripted === "function" ? await scripted(message.args ?? {}) : scripted;
  };
  return shell;
}

const CORS = (origin) => ({
  "Access-Control-Allow-Origin": origin,
  "Access-Control-Allow-Credentials": "true",
  "Access-Control-Allow-Methods": "GET, POST, PATCH, PUT, DELETE, OPTIONS",
  "Access-Control-Allow-Headers": "Authorization, Content-Type",
});

// The service's API, answered on the test's side through the browser's request routing:
// `routes` maps "METHOD /path" (path relative to the base) to {status, body} or to a
// function of the request returning one; requests land in `requests`.
async function stubApi(context, routes) {
  const api = { routes: { ...routes }, requests: [] };
  await context.route(`${PAGE_API_BASE}/**`, async (route) => {
    const request = route.request();
    const origin = request.headers().origin ?? "*";
    if (request.method() === "OPTIONS") {
      await route.fulfill({ status: 204, headers: CORS(origin) });
      return;
    }
    const url = new URL(request.url());
    const path = url.pathname.slice(new URL(PAGE_API_BASE).pathname.length);
    let body = null;
    try {
      body = request.postDataJSON();
    } catch {
      body = request.postData();
    }
    const entry = {
      method: request.method(),
      path,
      query: Object.fromEntries(url.searchParams),
      headers: request.headers(),
      body,
    };
    api.requests.push(entry);
    const scripted = api.routes[`${entry.method} ${path}`];
    const reply =
      typeof scripted === "function"
        ? await scripted(entry)
        : (scripted ?? { status: 404, body: { message: `no stub for ${entry.method} ${path}` } });
    await route.fulfill({
      status: reply.status ?? 200,
      headers: { ...CORS(origin), "Content-Type": "application/json" },
      body: JSON.stringify(reply.body ?? null),
    });
  });
  return api;
}

// A browser context under the fake shell; only requests to 127.0.0.1 and to the stubbed API
// leave it. The shell is shared by every page of the context, as the native side is shared
// by the windows.
async function shellContext(browser, answers, options) {
  const { store = {}, api: routes = {}, notificationsGranted = true } = options;
  const context = await browser.newContext();
  context.setDefaultTimeout(30000);
  const shell = fakeShell(answers, store, notificationsGranted);
  await context.exposeBinding("__vlShellAnswer", (source, message) =>
    shell.answer({ ...message, window: source.page?.__vlLabel }),
  );
  await context.route("**/*", (route) =>
    new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
  );
  const api = await stubApi(context, routes);
  return { context, shell, api };
}

async function windowPage(context, label) {
  const page = await context.newPage();
  page.__vlLabel = label;
  await page.addInitScript(installFakeShell, label);
  const console = [];
  const errors = [];
  page.on("console", (m) => console.push(m.text()));
  page.on("pageerror", (e) => errors.push(String(e)));
  return { page, console, errors };
}

// A page under the fake shell. Options: label (the window, "main" by default), store (the
// store file's first content), api (routes of the API stub), notificationsGranted (true by
// default).
export async function openPage(browser, answers = {}, options = {}) {
  const { context, shell, api } = await shellContext(browser, answers, options);
  const opened = await windowPage(context, options.label ?? "main");
  return { ...opened, shell, api, close: () => context.close() };
}

// Several windows of one application: pages in one browser context, so they share local
// storage as the native windows share their web context, and one fake shell whose calls
// carry the `window` label of the page that made them. `windows` maps a label to its page,
// console lines and errors; `emit` sends a native event to every window.
export async function openWindows(browser, answers = {}, options = {}) {
  const { labels = ["main", "countdown"], ...rest } = options;
  const { context, shell, api } = await shellContext(browser, answers, rest);
  const windows = {};
  for (const label of labels) windows[label] = await windowPage(context, label);
  const emit = (event, payload = null) =>
    Promise.all(
      Object.values(windows).map(({ page }) =>
        page.evaluate(([e, p]) => window.__vlEmit?.(e, p), [event, payload]).catch(() => {}),
      ),
    );
  return { windows, shell, api, emit, close: () => context.close() };
}

// Waits until `check` holds, polling on the test's side (for lines the page has logged).
export async function until(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The build served and Chromium started for the flows of one file; both are in the returned
// object once the file's tests run.
export function flowSetup() {
  const env = { site: undefined, browser: undefined };
  before(async () => {
    const dist = process.env.VL_UI_DIST;
    assert.ok(dist, "VL_UI_DIST names the front end build");
    env.site = await serveBuild(dist);
    env.browser = await launchChromium();
  });
  after(async () => {
    await env.browser?.close();
    env.site?.close();
  });
  return env;
}

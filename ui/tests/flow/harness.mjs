// Shared pieces of the page flows: the built pages on 127.0.0.1, Debian's Chromium, and a
// fake desktop shell that answers the page's commands.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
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

// Runs in the page before its scripts: stands in for the shell's global object `vlShell`
// (commands answered from `answers` as {ok: value} or {err: text}, calls recorded in
// window.__shellCalls) and records policy violations.
function installFakeShell(answers) {
  window.__shellCalls = [];
  window.__policyViolations = [];
  document.addEventListener("securitypolicyviolation", (e) =>
    window.__policyViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
  );
  const listeners = new Map();
  window.vlShell = {
    invoke(cmd, args = {}) {
      window.__shellCalls.push({ cmd, args });
      const reply = answers[cmd] ?? { err: `Command ${cmd} not found` };
      return "err" in reply ? Promise.reject(reply.err) : Promise.resolve(reply.ok);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
    services: {},
  };
}

// A page under the fake shell; only requests to 127.0.0.1 leave it.
export async function openPage(browser, answers) {
  const context = await browser.newContext();
  context.setDefaultTimeout(30000);
  await context.addInitScript(installFakeShell, answers);
  await context.route("**/*", (route) =>
    new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
  );
  const page = await context.newPage();
  const console = [];
  const errors = [];
  page.on("console", (m) => console.push(m.text()));
  page.on("pageerror", (e) => errors.push(String(e)));
  return { page, console, errors, close: () => context.close() };
}

// Waits until `check` holds, polling on the test's side (for lines the page has logged).
export async function until(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

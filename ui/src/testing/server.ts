// A real HTTP server on 127.0.0.1 for the API client's tests: answers from `routes`
// ("METHOD /path" to {status, body} or a function of the request), records every request,
// and allows the page's origin with credentials.
import { createServer, type IncomingHttpHeaders } from "node:http";
import type { AddressInfo } from "node:net";

export interface SeenRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: unknown;
}

type Reply = { status?: number; body?: unknown };
export type Routes = Record<string, Reply | ((request: SeenRequest) => Reply)>;

export async function startApiServer(routes: Routes) {
  const requests: SeenRequest[] = [];
  const server = createServer((req, res) => {
    const origin = req.headers.origin ?? "*";
    res.setHeader("Access-Control-Allow-Origin", origin);
    res.setHeader("Access-Control-Allow-Credentials", "true");
    res.setHeader("Access-Control-Allow-Methods", "GET, POST, PATCH, OPTIONS");
    res.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
    if (req.method === "OPTIONS") {
      res.writeHead(204).end();
      return;
    }
    let text = "";
    req.on("data", (chunk) => (text += chunk));
    req.on("end", () => {
      const request: SeenRequest = {
        method: req.method ?? "",
        path: new URL(req.url ?? "/", "http://x").pathname,
        headers: req.headers,
        body: text ? JSON.parse(text) : null,
      };
      requests.push(request);
      const route = routes[`${request.method} ${request.path}`];
      const reply = typeof route === "function" ? route(request) : (route ?? { status: 404, body: { message: "no route" } });
      res.writeHead(reply.status ?? 200, { "Content-Type": "application/json" });
      res.end(JSON.stringify(reply.body ?? null));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return { base, requests, routes, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

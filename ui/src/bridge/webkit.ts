// The transport of the desktop shell (WebKitGTK).
//
// Commands: the shell registers the script message handler "vl" with reply in the page's
// main world, so
//   window.webkit.messageHandlers.vl.postMessage({cmd, args})
// returns a promise. `cmd` is the command name, `args` one object with camelCase keys
// (possibly empty). The shell answers with an object:
//   {ok: value}  the command's JSON answer (null included)
//   {err: text}  the command failed; text is its error text
// (a JSON text turned into a value, e.g. with jsc_value_new_from_json). A promise the shell
// rejects (webkit_script_message_reply_return_error_message) counts as a failure with the
// rejection's message.
//
// Events: the shell evaluates  window.__vlEmit?.(event, payload)  in every web view; event
// is the event name, payload any JSON value. The function exists once the page first uses
// the bridge; events sent before that are lost to the page.
import { EventHub, errorText, type EventHandler, type Transport } from "./transport";

export const HANDLER_NAME = "vl";

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __vlEmit?: (event: string, payload: unknown) => void;
  }
}

export function webkitHandler(): MessageHandler | undefined {
  return window.webkit?.messageHandlers?.[HANDLER_NAME];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export class WebKitTransport implements Transport {
  private hub = new EventHub();

  constructor(private handler: MessageHandler) {
    window.__vlEmit = (event, payload) => this.hub.emit(event, payload);
  }

  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    let reply: unknown;
    try {
      reply = await this.handler.postMessage({ cmd: command, args });
    } catch (error) {
      throw errorText(error);
    }
    if (isRecord(reply)) {
      if ("err" in reply) throw errorText(reply.err);
      if ("ok" in reply) return reply.ok;
    }
    throw `Malformed reply to ${command}`;
  }

  listen(event: string, handler: EventHandler): () => void {
    return this.hub.listen(event, handler);
  }
}

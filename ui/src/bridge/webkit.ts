// The transport of the desktop shell (WebKitGTK): the global object `window.vlShell` that
// the shell injects into its own pages. It is the page's one way to the native side:
//   vlShell.invoke(cmd, args)  resolves with the command's JSON answer (null included) or
//                              rejects with its error text; `args` is one object with
//                              camelCase keys (possibly empty)
//   vlShell.listen(event, handler)  registers a handler of a native event and returns the
//                              function that removes it; events sent before a handler
//                              listens are lost to it
// The shell's message handler itself lives in a script world the page cannot reach.
import { errorText, type EventHandler, type Transport } from "./transport";

export interface ShellObject {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): () => void;
}

declare global {
  interface Window {
    vlShell?: ShellObject;
  }
}

export function shellObject(): ShellObject | undefined {
  return window.vlShell;
}

export class WebKitTransport implements Transport {
  constructor(private shell: ShellObject) {}

  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    try {
      return await this.shell.invoke(command, args);
    } catch (error) {
      throw errorText(error);
    }
  }

  listen(event: string, handler: EventHandler): () => void {
    return this.shell.listen(event, handler);
  }
}

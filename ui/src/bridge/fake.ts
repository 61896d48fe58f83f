// A transport for tests: scripted answers, recorded calls, events fired by the test.
import { EventHub, errorText, type EventHandler, type Transport } from "./transport";

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

// Arguments and answers cross the bridge as JSON; the fake does the same so that a value
// the real bridge cannot carry shows up in tests too.
function roundTrip<T>(value: T): T {
  return value === undefined ? value : JSON.parse(JSON.stringify(value));
}

export class FakeTransport implements Transport {
  readonly calls: RecordedCall[] = [];
  private answers = new Map<string, Answer>();
  private hub = new EventHub();

  // Answers `command` with a fixed value, or with what `answer` returns or resolves to
  // (a throw or rejection becomes the command's error text).
  answer(command: string, answer: unknown): this {
    this.answers.set(
      command,
      typeof answer === "function" ? (answer as Answer) : () => answer,
    );
    return this;
  }

  // Fails `command` with the error text `text`.
  fail(command: string, text: string): this {
    this.answers.set(command, () => {
      throw text;
    });
    return this;
  }

  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    const sent = roundTrip(args);
    this.calls.push({ command, args: sent });
    const answer = this.answers.get(command);
    if (!answer) throw `No answer scripted for ${command}`;
    try {
      return roundTrip(await answer(sent)) ?? null;
    } catch (error) {
      throw errorText(error);
    }
  }

  listen(event: string, handler: EventHandler): () => void {
    return this.hub.listen(event, handler);
  }

  emit(event: string, payload: unknown = null): void {
    this.hub.emit(event, roundTrip(payload));
  }
}

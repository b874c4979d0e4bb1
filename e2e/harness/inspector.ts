// A small client of WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER): it lists the
// app's pages and evaluates script in one of them. WebKit's protocol, not Chrome's: page
// commands travel wrapped in Target.sendMessageToTarget.
import WebSocket from 'ws';

export interface PageTarget {
  url: string;
  socket: string; // "/socket/1/1/WebPage"
}

export async function listPages(inspectorPort: number): Promise<PageTarget[]> {
  const html = await (await fetch(`http://127.0.0.1:${inspectorPort}/`)).text();
  const pages: PageTarget[] = [];
  const row = /<div class="targeturl">([^<]*)<\/div>.*?ws=' \+ window\.location\.host \+ '([^']+)'/g;
  for (const match of html.matchAll(row)) pages.push({ url: match[1], socket: match[2] });
  return pages;
}

export class PageSession {
  private nextId = 1;
  private targetId: Promise<string>;
  private waiting = new Map<number, (message: any) => void>();

  private constructor(private socket: WebSocket) {
    this.targetId = new Promise((resolve) => {
      socket.on('message', (data) => {
        const message = JSON.parse(data.toString());
        if (message.method === 'Target.targetCreated' && message.params.targetInfo.type === 'page')
          resolve(message.params.targetInfo.targetId);
        if (message.method === 'Target.dispatchMessageFromTarget') {
          const inner = JSON.parse(message.params.message);
          this.waiting.get(inner.id)?.(inner);
          this.waiting.delete(inner.id);
        }
      });
    });
  }

  static async open(inspectorPort: number, target: PageTarget): Promise<PageSession> {
    const socket = new WebSocket(`ws://127.0.0.1:${inspectorPort}${target.socket}`);
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    return new PageSession(socket);
  }

  private async send(method: string, params: Record<string, unknown>): Promise<any> {
    const targetId = await this.targetId;
    const id = this.nextId++;
    const answer = new Promise<any>((resolve) => this.waiting.set(id, resolve));
    this.socket.send(
      JSON.stringify({
        id: 100000 + id,
        method: 'Target.sendMessageToTarget',
        params: { targetId, message: JSON.stringify({ id, method, params }) },
      }),
    );
    return answer;
  }

  // Evaluates an expression (it may return a promise) and answers its JSON-able value.
  async evaluate<T = unknown>(expression: string, timeoutMs = 10_000): Promise<T> {
    const slot = `__e2e_${this.nextId++}`;
    await this.send('Runtime.evaluate', {
      expression: `(async () => (${expression}))().then(
        (value) => { window.${slot} = { done: true, value: JSON.stringify(value === undefined ? null : value) }; },
        (error) => { window.${slot} = { done: true, error: String(error && error.stack || error) }; }); 0`,
      returnByValue: true,
    });
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const answer = await this.send('Runtime.evaluate', {
        expression: `JSON.stringify(window.${slot} || null)`,
        returnByValue: true,
      });
      const state = JSON.parse(answer.result?.result?.value ?? 'null');
      if (state?.done) {
        if (state.error) throw new Error(`page: ${state.error}`);
        return JSON.parse(state.value) as T;
      }
      if (Date.now() > deadline) throw new Error(`page did not answer: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  close(): void {
    this.socket.close();
  }
}

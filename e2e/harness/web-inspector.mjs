// A small client of WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), shared by the
// whole-app tests and the bench: it lists a program's pages and evaluates script in one.
// WebKit's protocol, not Chrome's: page commands travel wrapped in Target.sendMessageToTarget.
import WebSocket from 'ws';

export async function listPages(inspectorPort) {
  const html = await (await fetch(`http://127.0.0.1:${inspectorPort}/`)).text();
  const pages = [];
  const row = /<div class="targeturl">([^<]*)<\/div>.*?ws=' \+ window\.location\.host \+ '([^']+)'/g;
  for (const match of html.matchAll(row)) pages.push({ url: match[1], socket: match[2] });
  return pages;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class PageSession {
  #nextId = 1;
  #waiting = new Map();
  #socket;
  #targetId;
  #listeners = new Map(); // event method → [callback]

  constructor(socket) {
    this.#socket = socket;
    this.#targetId = new Promise((resolve) => {
      socket.on('message', (data) => {
        const message = JSON.parse(data.toString());
        if (message.method === 'Target.targetCreated' && message.params.targetInfo.type === 'page')
          resolve(message.params.targetInfo.targetId);
        if (message.method === 'Target.dispatchMessageFromTarget') {
          const inner = JSON.parse(message.params.message);
          if (inner.id === undefined) for (const listener of this.#listeners.get(inner.method) ?? []) listener(inner.params);
          this.#waiting.get(inner.id)?.(inner);
          this.#waiting.delete(inner.id);
        }
      });
    });
  }

  static async open(inspectorPort, target) {
    const socket = new WebSocket(`ws://127.0.0.1:${inspectorPort}${target.socket}`);
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    return new PageSession(socket);
  }

  // A page busy in one long task answers nothing until it ends: give up after timeoutMs.
  async send(method, params, timeoutMs = 15_000) {
    const targetId = await this.#targetId;
    const id = this.#nextId++;
    const answer = new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#waiting.delete(id);
        reject(new Error(`no answer to ${method} in ${timeoutMs / 1000} s`));
      }, timeoutMs);
      this.#waiting.set(id, (message) => {
        clearTimeout(timer);
        resolve(message);
      });
    });
    this.#socket.send(JSON.stringify({
      id: 100000 + id,
      method: 'Target.sendMessageToTarget',
      params: { targetId, message: JSON.stringify({ id, method, params }) },
    }));
    return answer;
  }

  // Hands `listener` the params of each inspector message named `method`, for instance the
  // timeline's records after send('Timeline.start').
  on(method, listener) {
    if (!this.#listeners.has(method)) this.#listeners.set(method, []);
    this.#listeners.get(method).push(listener);
  }

  // Evaluates a synchronous expression and answers its JSON-able value: one round trip.
  async value(expression, timeoutMs) {
    const answer = await this.send('Runtime.evaluate', {
      expression: `JSON.stringify((() => (${expression}))() ?? null)`,
      returnByValue: true,
    }, timeoutMs);
    if (answer.result?.wasThrown) throw new Error(`page: ${JSON.stringify(answer.result.result)}`);
    return JSON.parse(answer.result?.result?.value ?? 'null');
  }

  // Evaluates an expression that may return a promise and answers its JSON-able value. WebKit's
  // Runtime.evaluate does not await, so the settled value is parked on the page and polled.
  async evaluate(expression, timeoutMs = 10_000) {
    const slot = `__e2e_${this.#nextId++}`;
    await this.value(`((async () => (${expression}))().then(
        (value) => { window.${slot} = { done: true, value: JSON.stringify(value === undefined ? null : value) }; },
        (error) => { window.${slot} = { done: true, error: String(error && error.stack || error) }; }), 0)`, timeoutMs);
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const state = await this.value(`window.${slot} || null`, timeoutMs);
      if (state?.done) {
        if (state.error) throw new Error(`page: ${state.error}`);
        return JSON.parse(state.value);
      }
      if (Date.now() > deadline) throw new Error(`page did not answer: ${expression}`);
      await sleep(50);
    }
  }

  close() {
    this.#socket.close();
  }
}

export interface PageTarget {
  url: string;
  socket: string; // "/socket/1/1/WebPage"
}

export function listPages(inspectorPort: number): Promise<PageTarget[]>;

export class PageSession {
  static open(inspectorPort: number, target: PageTarget): Promise<PageSession>;
  send(method: string, params: Record<string, unknown>, timeoutMs?: number): Promise<any>;
  value<T = unknown>(expression: string, timeoutMs?: number): Promise<T>;
  evaluate<T = unknown>(expression: string, timeoutMs?: number): Promise<T>;
  close(): void;
}

export function startDisplay(): Promise<{ display: string; stop(): Promise<void> }>;
export function startBus(): Promise<{ address: string; stop(): Promise<void> }>;
export function freePort(): Promise<number>;
export function desktopEnvironment(
  desktop: { display: string; busAddress: string; home: string },
  extra?: Record<string, string>,
): NodeJS.ProcessEnv;
export function inspectorEnvironment(port: number): Record<string, string>;

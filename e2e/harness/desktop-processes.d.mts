export function startDisplay(): Promise<{ display: string; stop(): Promise<void> }>;
export function startBus(): Promise<{ address: string; stop(): Promise<void> }>;
export function freePort(): Promise<number>;
export const PINNED_RENDERING: Readonly<Record<string, string>>;
export function desktopEnvironment(
  desktop: { display: string; busAddress: string; home: string },
  extra?: Record<string, string | undefined>,
): NodeJS.ProcessEnv;
export function inspectorEnvironment(port: number): Record<string, string>;

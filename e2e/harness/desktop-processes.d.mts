export function startDisplay(): Promise<{ display: string; stop(): Promise<void> }>;
export function startBus(): Promise<{ address: string; stop(): Promise<void> }>;

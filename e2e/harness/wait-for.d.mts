/** Polls `probe` until it answers something other than undefined, null or false, and returns that. */
export function waitFor<T>(
  probe: () => T | undefined | null | false | Promise<T | undefined | null | false>,
  what: string,
  timeoutMs?: number,
  everyMs?: number,
): Promise<T>;

// A write the disk does not finish (a network folder that stopped answering) is said in the
// window, again and again while it lasts, so the person knows which file is stuck.
export const SLOW_WRITE_MS = 4000;

export async function sayWhileSlow<T>(write: Promise<T>, name: string, say: (message: string) => void): Promise<T> {
  const timer = setInterval(() => say(`Still writing \u201c${name}\u201d: the disk has not answered yet`), SLOW_WRITE_MS);
  try {
    return await write;
  } finally {
    clearInterval(timer);
  }
}

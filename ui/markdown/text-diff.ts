/**
 * How far two texts agree from their start and from their end. Compared a chunk at a time
 * first, so texts of megabytes that differ in a few characters cost next to nothing.
 */
export function commonPrefix(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  let at = 0;
  for (let step = 65_536; step >= 1; step >>= 4) {
    while (at + step <= limit && a.slice(at, at + step) === b.slice(at, at + step)) at += step;
  }
  return at;
}

/** Characters equal at the ends of `a` and `b`, at most `limit`. */
export function commonSuffix(a: string, b: string, limit: number): number {
  let at = 0;
  for (let step = 65_536; step >= 1; step >>= 4) {
    while (at + step <= limit && a.slice(a.length - at - step, a.length - at) === b.slice(b.length - at - step, b.length - at)) at += step;
  }
  return at;
}

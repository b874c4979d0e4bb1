/**
 * marked asks each extension's `start` where the text before it must stop, at every inline
 * step, handing it the rest of the paragraph; searching all of that each time made lexing
 * quadratic (120 KB of `[a]` took seconds). Each hook therefore looks first only as far as
 * the first place where the text stops anyway: a character the GFM text rule never runs
 * past (beyond a leading run of backticks or tildes, which it takes whole), or another
 * hook's marker, which stops the text there; the next step asks again from there.
 * Only a stretch without any of them is searched to its end, as before.
 */
const STOP = /\[\[|==|[\\<!\[`*~_]/;
const NEAR = 256;

export function startOf(src: string, marker: '[[' | '==' | '[^'): number | undefined {
  let from = 0;
  while (from < src.length && (src[from] === '`' || src[from] === '~')) from++;
  const near = STOP.exec(src.slice(from, from + NEAR + 1));
  if (near) return src.startsWith(marker, from + near.index) ? from + near.index : undefined;
  const i = src.indexOf(marker, from);
  return i < 0 ? undefined : i;
}


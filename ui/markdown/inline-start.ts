/**
 * marked asks each extension's `start` where the text before it must stop, at every inline
 * step, handing it the rest of the paragraph; searching all of that each time made lexing
 * quadratic (120 KB of `[a]` took seconds). One hook serves every extension (each hook
 * more is another search per step), and it looks first only as far as the first place
 * where the text stops anyway: a character the GFM text rule never runs past (beyond a
 * leading run of backticks or tildes, which it takes whole), or a marker; the next step
 * asks again from there. Only a stretch without any of them is searched to its end.
 */
const STOP = /\[\[|\[\^|==|\$|[\\<!\[`*~_]/;
const MARKER = /^(?:\[\[|\[\^|==|\$)$/;
const ANY_MARKER = /\[\[|\[\^|==|\$/g;
const NEAR = 256;

/** Where the next `[[`, `==`, `[^` or `$` may begin an extension's token, for all of them at once. */
export function startOfMarkers(src: string): number | undefined {
  let from = 0;
  while (from < src.length && (src[from] === '`' || src[from] === '~')) from++;
  const near = STOP.exec(src.slice(from, from + NEAR + 1));
  if (near) return MARKER.test(near[0]) ? from + near.index : undefined;
  ANY_MARKER.lastIndex = from;
  const m = ANY_MARKER.exec(src);
  return m ? m.index : undefined;
}

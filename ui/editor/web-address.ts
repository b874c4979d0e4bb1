/** True for an absolute http or https address (any letter case), the only kind an embed loads. */
export function isWebAddress(src: unknown): src is string {
  if (typeof src !== 'string' || src === '') return false;
  let url: URL;
  try {
    url = new URL(src);
  } catch {
    return false;
  }
  return url.protocol === 'http:' || url.protocol === 'https:';
}

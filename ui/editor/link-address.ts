/**
 * Which link addresses the editor keeps, and what the link input makes of typed text.
 *
 * Any address a Markdown file can hold is a link, relative paths included. Only
 * schemes that run code or smuggle documents are refused: `javascript:`, `vbscript:`,
 * `file:` and `data:` other than pictures. The scheme is read the way a browser
 * reads it (control characters and white space ignored, any letter case), so
 * `java\tscript:` is refused too.
 */
const REFUSED_SCHEMES = new Set(['javascript', 'vbscript', 'livescript', 'file', 'data']);
const PICTURE_DATA = /^data:image\/(?:png|gif|jpe?g|webp|avif|bmp|x-icon|svg\+xml)[;,]/i;
// eslint-disable-next-line no-control-regex
const IGNORED_BY_BROWSERS = /[\u0000-\u0020\u007f-\u009f\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000\ufeff]/g;
const SCHEME = /^([a-z][a-z0-9+.-]*):/i;

export function isAllowedAddress(address: string | null | undefined): boolean {
  if (!address) return true;
  const squeezed = address.replace(IGNORED_BY_BROWSERS, '');
  const scheme = SCHEME.exec(squeezed)?.[1].toLowerCase();
  if (scheme === undefined || !REFUSED_SCHEMES.has(scheme)) return true;
  return scheme === 'data' && PICTURE_DATA.test(squeezed);
}

/** A bare domain with an optional path: "example.org", "www.example.org/page?q=1". */
const BARE_DOMAIN = /^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}(?::\d{1,5})?(?:[/?#]\S*)?$/i;
/** File names a relative link names often, which a bare domain must not swallow. */
const FILE_NAME = /^[^/?#]+\.(?:md|markdown|txt|html?|png|jpe?g|gif|svg|webp|pdf|json|ya?ml|toml|js|ts|css|c|h|cpp|py|rs|go|sh)(?:[?#]\S*)?$/i;

/**
 * The address for what a person typed into the link input: trimmed; a bare domain
 * gets `https://`; relative paths, anchors, addresses with a scheme stay as typed.
 */
export function addressFromInput(typed: string): string {
  const text = typed.trim();
  if (text === '' || SCHEME.test(text) || text.startsWith('//')) return text;
  if (/^[./#?]/.test(text) || FILE_NAME.test(text)) return text;
  if (/^[^\s@/]+@[^\s@/]+\.[a-z]{2,}$/i.test(text)) return `mailto:${text}`;
  return BARE_DOMAIN.test(text) ? `https://${text}` : text;
}

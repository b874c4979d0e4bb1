// An exported page is opened later by other programs, outside the editor's own protections:
// it must hold no script at all. The document's HTML is rebuilt here from an allow-list, and
// the page carries a policy that refuses script and every fetch the export did not mean.

import { EMBED_REFERRER_POLICY, EMBED_SANDBOX, IFRAME_ALLOW } from '../editor/iframe-view';

/**
 * What an exported page may load: its inline styles, fonts and pictures it carries itself,
 * pictures and embedded frames at web addresses the document names; never script.
 */
export const EXPORT_CONTENT_POLICY = [
  "default-src 'none'",
  "script-src 'none'",
  "object-src 'none'",
  "style-src 'unsafe-inline'",
  'font-src data:',
  'img-src data: http: https:',
  'frame-src http: https:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// Elements kept as they are (with their allowed attributes).
const KEPT = new Set(
  (
    'a abbr article aside b bdi bdo blockquote br caption center cite code col colgroup dd del details dfn div dl dt em ' +
    'figcaption figure footer h1 h2 h3 h4 h5 h6 header hr i img ins kbd label li main mark nav ol p pre q rp rt ruby s samp ' +
    'section small span strong sub summary sup table tbody td tfoot th thead time tr u ul var wbr'
  ).split(' '),
);

// Elements dropped with everything inside them: they run, fetch, or hold text nobody sees.
const DROPPED = new Set(
  (
    'script style template noscript object embed applet frame frameset svg math link meta base title head ' +
    'textarea select option button audio video source track canvas portal dialog'
  ).split(' '),
);

const ATTRIBUTES = new Set(
  (
    'class id title lang dir role align valign width height colspan rowspan start reversed type value checked disabled ' +
    'alt href src open datetime cite scope headers abbr span style'
  ).split(' '),
);

const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
const PICTURE_DATA = /^data:image\/(?:png|jpe?g|gif|webp|avif|bmp|x-icon|svg\+xml)[;,]/i;
// Style text that could fetch or run something.
const UNSAFE_STYLE = /url\s*\(|image-set|expression\s*\(|@import|behavior\s*:|-moz-binding|javascript:/i;

const RELATIVE_BASE = 'https://relative.invalid/';

/** The scheme a browser would see in `address` ("https:"), or null for a relative address. */
export function addressScheme(address: string): string | null {
  try {
    const url = new URL(address, RELATIVE_BASE);
    if (url.protocol === 'https:' && url.host === 'relative.invalid' && !/^\s*https:/i.test(address)) return null;
    return url.protocol;
  } catch {
    return 'invalid:';
  }
}

/** A web page's address the export may frame: http or https only. */
function isRemotePage(address: string): boolean {
  const scheme = addressScheme(address);
  return scheme === 'http:' || scheme === 'https:';
}

function safeLink(address: string): boolean {
  const scheme = addressScheme(address);
  return scheme === null || LINK_SCHEMES.has(scheme);
}

function safePicture(address: string): boolean {
  const scheme = addressScheme(address);
  if (scheme === 'data:') return PICTURE_DATA.test(address.trim());
  return scheme === null || scheme === 'http:' || scheme === 'https:';
}

function cleanAttributes(element: Element): void {
  const name = element.localName;
  for (const attribute of Array.from(element.attributes)) {
    const key = attribute.name.toLowerCase();
    const value = attribute.value;
    let keep = ATTRIBUTES.has(key) || (key.startsWith('data-') && key !== 'data-html-block') || key.startsWith('aria-');
    if (key === 'href') keep = name === 'a' && safeLink(value);
    else if (key === 'src') keep = name === 'img' && safePicture(value);
    else if (key === 'cite') keep = safeLink(value);
    else if (key === 'style') keep = !UNSAFE_STYLE.test(value);
    else if (key === 'type' && name === 'input') keep = value.toLowerCase() === 'checkbox';
    if (!keep) element.removeAttribute(attribute.name);
  }
  if (name === 'a' && element.hasAttribute('href') && addressScheme(element.getAttribute('href')!) !== null) {
    element.setAttribute('rel', 'noopener noreferrer');
  }
}

/** An embedded frame: a sandboxed frame of a web page, or nothing but a note of what was left out. */
function safeFrame(frame: Element): Node {
  const doc = frame.ownerDocument;
  const src = frame.getAttribute('src')?.trim() ?? '';
  if (!isRemotePage(src)) {
    const note = doc.createElement('p');
    note.className = 'export-omitted';
    note.textContent = 'An embedded frame was left out of this export.';
    return note;
  }
  const safe = doc.createElement('iframe');
  safe.setAttribute('src', src);
  safe.setAttribute('sandbox', EMBED_SANDBOX);
  safe.setAttribute('referrerpolicy', EMBED_REFERRER_POLICY);
  safe.setAttribute('allow', IFRAME_ALLOW);
  safe.setAttribute('allowfullscreen', '');
  safe.setAttribute('loading', 'lazy');
  for (const size of ['width', 'height']) {
    const value = frame.getAttribute(size);
    if (value && /^\d+%?$/.test(value)) safe.setAttribute(size, value);
  }
  const fallback = doc.createElement('a');
  fallback.setAttribute('href', src);
  fallback.setAttribute('rel', 'noopener noreferrer');
  fallback.textContent = src;
  safe.appendChild(fallback);
  return safe;
}

function clean(parent: ParentNode): void {
  for (const child of Array.from(parent.childNodes)) {
    if (child.nodeType === Node.COMMENT_NODE || child.nodeType === Node.PROCESSING_INSTRUCTION_NODE) {
      child.remove();
      continue;
    }
    if (child.nodeType !== Node.ELEMENT_NODE) continue;
    const element = child as Element;
    const name = element.localName;
    if (name === 'iframe') {
      element.replaceWith(safeFrame(element));
      continue;
    }
    if (DROPPED.has(name) || (name === 'input' && element.getAttribute('type')?.toLowerCase() !== 'checkbox')) {
      element.remove();
      continue;
    }
    if (name === 'input') {
      cleanAttributes(element);
      element.setAttribute('disabled', '');
      continue;
    }
    clean(element);
    if (KEPT.has(name) && element.namespaceURI === 'http://www.w3.org/1999/xhtml') cleanAttributes(element);
    else element.replaceWith(...Array.from(element.childNodes)); // unknown element: its content stays
  }
}

/** Keeps only script-free content under `root`: see the allow-lists above. */
export function makeSafe(root: ParentNode): void {
  clean(root);
}

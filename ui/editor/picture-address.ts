// Pictures written as paths (`pic.png`, `img/p.png`, `/home/me/p.png`, `file:///…`) are shown
// through the host's picture address, which serves image files beside the document; the
// document itself keeps the path exactly as written. Web, data and blob addresses load as
// they are.

export const PICTURE_SCHEME = 'tessel-picture';
const PICTURE_PREFIX = `${PICTURE_SCHEME}://document/`;

/** A scheme other than `file:` ("https:", "data:", "blob:"), or a protocol-relative `//host`. */
function loadsAsWritten(src: string): boolean {
  if (src.startsWith('//')) return true;
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(src);
  return scheme !== null && scheme[1].toLowerCase() !== 'file';
}

// Each document root counts how often its pictures were asked to load again, and that count
// goes into the address: WebKit keeps a failed load per address for the page's lifetime.
const generations = new WeakMap<Element, number>();

/** The address an `img` loads for a picture whose document writes `src`. */
export function displayAddress(src: string | null | undefined, generation = 0): string {
  const written = (src ?? '').trim();
  if (!written || written.startsWith('#') || loadsAsWritten(written)) return src ?? '';
  return PICTURE_PREFIX + encodeURIComponent(written) + (generation ? `?v=${generation}` : '');
}

/** How often the pictures under `root` were loaded again; node views build addresses with it. */
export function pictureGeneration(root: Element): number {
  return generations.get(root) ?? 0;
}

/**
 * Loads again every picture under `root` that goes through the host: after the document got
 * its path (its first save, or a window whose pictures asked before the host knew its file),
 * paths written relative to it can be found.
 */
export function reloadDocumentPictures(root: Element): void {
  const generation = pictureGeneration(root) + 1;
  generations.set(root, generation);
  for (const img of Array.from(root.querySelectorAll('img'))) {
    const src = img.getAttribute('src');
    if (src?.startsWith(PICTURE_PREFIX)) img.setAttribute('src', `${src.replace(/\?v=\d+$/, '')}?v=${generation}`);
  }
}

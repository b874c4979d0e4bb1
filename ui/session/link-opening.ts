// Where "Open" on a document's link goes: web addresses to the browser, a Markdown file beside
// the document to a Tessel window, any other file there to the desktop's default program.
import * as host from './host';
import { folderOf, joinPath } from './paths';
import type { ShowToast } from './toast';

export type LinkTarget =
  | { kind: 'address'; url: string }
  | { kind: 'document'; path: string }
  | { kind: 'file'; path: string }
  | { kind: 'unsaved' }
  | { kind: 'none' };

const MARKDOWN = /\.(?:md|markdown|mdown|mkd|txt)$/i;

/** "/a/b/../c/./d" → "/a/c/d"; never above the root. */
function normalise(path: string): string {
  const parts: string[] = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `/${parts.join('/')}`;
}

/** What a link's address names, read against the folder of the document at `documentPath`. */
export function linkTarget(href: string, documentPath: string | null): LinkTarget {
  const address = href.trim();
  if (address === '' || address.startsWith('#')) return { kind: 'none' };
  if (/^[a-z][a-z0-9+.-]*:/i.test(address)) {
    if (/^file:/i.test(address)) {
      try {
        const path = decodeURIComponent(new URL(address).pathname);
        return MARKDOWN.test(path) ? { kind: 'document', path } : { kind: 'file', path };
      } catch {
        return { kind: 'none' };
      }
    }
    return { kind: 'address', url: address };
  }
  if (address.startsWith('//')) return { kind: 'address', url: `https:${address}` };
  const withoutPart = address.replace(/[?#].*$/, '');
  let relative: string;
  try {
    relative = decodeURIComponent(withoutPart);
  } catch {
    relative = withoutPart;
  }
  if (relative === '') return { kind: 'none' };
  if (!relative.startsWith('/') && documentPath === null) return { kind: 'unsaved' };
  const path = normalise(relative.startsWith('/') ? relative : joinPath(folderOf(documentPath!), relative));
  return MARKDOWN.test(path) ? { kind: 'document', path } : { kind: 'file', path };
}

/** Opens a link's target, saying in the window why when it cannot. */
export async function openLink(href: string, documentPath: string | null, showToast: ShowToast): Promise<void> {
  const target = linkTarget(href, documentPath);
  switch (target.kind) {
    case 'address':
      await host.openExternal(target.url);
      return;
    case 'document':
      // A file that cannot be read reports itself in its window.
      await host.openNewWindow(target.path).catch((error) => showToast('Could not open the link', 'error', String(error)));
      return;
    case 'file':
      try {
        await host.openPath(target.path);
      } catch (error) {
        const reason = error instanceof Error ? error.message : String(error);
        showToast(`Could not open ${target.path.slice(target.path.lastIndexOf('/') + 1)}`, 'error', reason);
      }
      return;
    case 'unsaved':
      showToast('Save this file first so relative links know where to look', 'error');
      return;
    case 'none':
  }
}

// Path arithmetic of the session: names, folders, wiki-link targets, rename names.

/** What follows the last "/" and, of that, what follows the last "\". */
export function lastComponent(path: string): string {
  const afterSlash = path.slice(path.lastIndexOf('/') + 1);
  return afterSlash.slice(afterSlash.lastIndexOf('\\') + 1);
}

/** The path without its last "/" and what follows it; a path without "/" is its own folder. */
export function folderOf(path: string): string {
  return path.replace(/\/[^/]+$/, '');
}

/**
 * `folder/name`. An empty folder is the root (what `folderOf` gives for "/a.md"): a bare
 * name would be a relative path, and the host would resolve it somewhere else.
 */
export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

/** The file a wiki link names, next to the document at `documentPath`; ".md" unless it has an extension. */
export function wikilinkPath(documentPath: string, target: string): string {
  const extension = /\.[^./]+$/.test(target) ? '' : '.md';
  return joinPath(folderOf(documentPath), target + extension);
}

/** A typed document name as a file name: Markdown and text names stay, anything else gains ".md". */
export function documentFileName(name: string): string {
  return /\.(?:md|markdown|mdown|mkd|txt)$/i.test(name) ? name : `${name}.md`;
}

/** The folder's name for the Where button: its last non-empty component, or "/" for the root. */
export function folderLabel(folder: string | null): string {
  if (folder === null) return 'Choose folder\u2026';
  const parts = folder.split('/').filter(Boolean);
  return parts.length > 0 ? parts[parts.length - 1] : '/';
}

// File ▸ Export as HTML: the document as one self-contained page that looks like the editor's:
// footnotes numbered and linked both ways, code coloured, alerts marked, front matter turned
// into `<meta>`, the design's fonts and the pictures beside the document carried inside the
// file, and no script (see export-safety.ts).

import { FRONT_MATTER_LANGUAGE, splitFrontMatter } from '../markdown/front-matter';
import { ALERT_MARKER } from '../editor/alerts';
import type { Lowlight } from '../editor/grammars';
import { EXPORT_CONTENT_POLICY, addressScheme, makeSafe } from './export-safety';
import { readAsDataUrl } from '../editor/pictures';

export function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The window's layout keeps the editor area in a fixed frame; a document page scrolls.
const STANDALONE_CSS = `
html, body { height: auto; overflow: visible; }
body { background: var(--editor-bg); padding: 24px 20px; }
.paper { min-height: 0; }
.footnote-backref { margin-left: 0.3em; text-decoration: none; }
.export-omitted { color: var(--text-muted); font-style: italic; }
`;

export interface StandalonePage {
  title: string;
  /** The document's HTML, already made safe. */
  body: string;
  styles: string;
  fontFamily: string;
  /** `<meta name>` values taken from the front matter. */
  meta?: Record<string, string>;
}

/** A complete HTML file showing the document as the editor does. */
export function standaloneHtml({ title, body, styles, fontFamily, meta = {} }: StandalonePage): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    `<meta http-equiv="Content-Security-Policy" content="${escapeText(EXPORT_CONTENT_POLICY)}">`,
    '<meta name="referrer" content="no-referrer">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    ...Object.entries(meta).map(([name, content]) => `<meta name="${escapeText(name)}" content="${escapeText(content)}">`),
    `<title>${escapeText(title)}</title>`,
    `<style>\n${styles.replace(/<\/style/gi, '<\\/style')}\n${STANDALONE_CSS}</style>`,
    '</head>',
    '<body>',
    `<div class="paper" style="font-family: ${escapeText(fontFamily)}"><div class="wysiwyg-editor">${body}</div></div>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

/** The document's title for the exported page: its file name without the Markdown extension. */
export function exportTitle(fileName: string | null): string {
  if (!fileName) return 'Untitled';
  return fileName.replace(/\.(md|markdown|mdown|mkd|txt)$/i, '') || fileName;
}

/**
 * Footnote references become numbered links to their text, and each text gets its number and
 * a link back to its first reference. Numbers count labels in the order of their first
 * reference, as the editor shows them.
 */
export function numberFootnotes(root: ParentNode): void {
  const doc = (root as Node).ownerDocument ?? (root as Document);
  const numbers = new Map<string, number>();
  for (const reference of Array.from(root.querySelectorAll('sup[data-footnote-ref]'))) {
    const label = reference.getAttribute('data-footnote-ref') ?? '';
    const first = !numbers.has(label);
    if (first) numbers.set(label, numbers.size + 1);
    const number = String(numbers.get(label));
    reference.setAttribute('data-number', number);
    reference.className = 'footnote-ref';
    if (first) reference.id = `fnref-${number}`;
    const link = doc.createElement('a');
    link.setAttribute('href', `#fn-${number}`);
    link.textContent = number;
    reference.replaceChildren(link);
  }
  const defined = new Set<string>();
  for (const definition of Array.from(root.querySelectorAll('div[data-footnote]'))) {
    const label = definition.getAttribute('data-footnote') ?? '';
    const number = numbers.get(label);
    definition.setAttribute('data-number', number ? String(number) : label);
    if (!number || defined.has(label)) continue;
    defined.add(label);
    definition.id = `fn-${number}`;
    const back = doc.createElement('a');
    back.className = 'footnote-backref';
    back.setAttribute('href', `#fnref-${number}`);
    back.setAttribute('aria-label', `Back to reference ${number}`);
    back.textContent = '↩';
    (definition.lastElementChild ?? definition).appendChild(back);
  }
}

// Front matter keys that have a standard `<meta>` name.
const META_KEYS = new Set(['author', 'description', 'keywords', 'date', 'generator']);

/**
 * Takes the front matter out of the page. Its simple `key: value` lines that name a standard
 * `<meta>` come back as such.
 */
export function takeFrontMatter(root: ParentNode): Record<string, string> {
  const meta: Record<string, string> = {};
  for (const code of Array.from(root.querySelectorAll(`pre > code.language-${FRONT_MATTER_LANGUAGE}`))) {
    const body = code.textContent ?? '';
    const block = splitFrontMatter(`---\n${body}\n---\n`);
    for (const line of (block?.body ?? body).split('\n')) {
      const m = /^([A-Za-z][\w-]*):[ \t]+(.+?)[ \t]*$/.exec(line);
      if (!m) continue;
      const key = m[1].toLowerCase();
      const value = m[2].replace(/^(["'])(.*)\1$/, '$2');
      if (META_KEYS.has(key)) meta[key] ??= value;
    }
    code.parentElement!.remove();
  }
  return meta;
}

/**
 * Quotes that begin with an alert marker get the classes the editor's decorations give them,
 * so they show as that kind of alert; the marker stays as written.
 */
export function markAlerts(root: ParentNode): void {
  for (const quote of Array.from(root.querySelectorAll('blockquote'))) {
    const first = quote.firstElementChild;
    if (first?.localName !== 'p') continue;
    const match = ALERT_MARKER.exec(first.textContent ?? '');
    if (!match) continue;
    const kind = match[1].toLowerCase();
    quote.classList.add('alert', `alert-${kind}`);
    const text = first.firstChild;
    if (text?.nodeType !== Node.TEXT_NODE || !(text as Text).data.startsWith(match[0])) continue;
    const label = first.ownerDocument.createElement('span');
    label.className = 'alert-kind';
    label.setAttribute('data-kind', kind);
    label.textContent = match[0];
    (text as Text).deleteData(0, match[0].length);
    first.insertBefore(label, text);
  }
}

/** Colours each code block as the editor does, with the same class names. */
export function colourCode(root: ParentNode, lowlight: Lowlight): void {
  for (const code of Array.from(root.querySelectorAll('pre > code'))) {
    const text = code.textContent ?? '';
    if (!text) continue;
    const language = /(?:^|\s)language-(\S+)/.exec(code.className)?.[1];
    const tree = language && lowlight.registered(language) ? lowlight.highlight(language, text) : lowlight.highlightAuto(text);
    const doc = code.ownerDocument;
    const build = (nodes: readonly unknown[], into: Node) => {
      for (const child of nodes as { type: string; value?: string; children?: unknown[]; properties?: { className?: string[] } }[]) {
        if (child.type === 'text') into.appendChild(doc.createTextNode(child.value ?? ''));
        else if (child.children) {
          const classes = child.properties?.className ?? [];
          if (classes.length === 0) {
            build(child.children, into);
            continue;
          }
          const span = doc.createElement('span');
          span.className = classes.join(' ');
          build(child.children, span);
          into.appendChild(span);
        }
      }
    };
    const fragment = doc.createDocumentFragment();
    build(tree.children, fragment);
    // Colouring never changes the text; if it would, the block stays plain.
    if (fragment.textContent === text) code.replaceChildren(fragment);
  }
}


/**
 * Pictures beside the document go into the file as data addresses, read through `load`
 * (which answers null when a picture cannot be had); those it cannot read keep the address
 * the document gives them. Answers how many were left as they were.
 */
export async function embedPictures(root: ParentNode, load: (written: string) => Promise<Blob | null>): Promise<number> {
  let missing = 0;
  const cache = new Map<string, Promise<string | null>>();
  for (const img of Array.from(root.querySelectorAll('img[src]'))) {
    const written = img.getAttribute('src')!.trim();
    const scheme = addressScheme(written);
    if (scheme !== null && scheme !== 'file:') continue; // web and data pictures stay as written
    let embedded = cache.get(written);
    if (!embedded) {
      embedded = load(written).then((blob) => (blob && blob.type.startsWith('image/') ? readAsDataUrl(blob) : null)).catch(() => null);
      cache.set(written, embedded);
    }
    const address = await embedded;
    if (address) img.setAttribute('src', address);
    else missing += 1;
  }
  return missing;
}

export interface ExportParts {
  body: string;
  meta: Record<string, string>;
  /** Pictures that could not be carried inside the file. */
  missingPictures: number;
}

/** The document's HTML prepared for an exported page: numbered, coloured, pictures inside, safe. */
export async function exportParts(
  documentHtml: string,
  lowlight: Lowlight,
  loadPicture: (written: string) => Promise<Blob | null>,
): Promise<ExportParts> {
  // An inert document: nothing in it loads or runs while it is rebuilt.
  const inert = document.implementation.createHTMLDocument('');
  const root = inert.createElement('div');
  root.innerHTML = documentHtml;
  const meta = takeFrontMatter(root);
  makeSafe(root);
  numberFootnotes(root);
  markAlerts(root);
  colourCode(root, lowlight);
  const missingPictures = await embedPictures(root, loadPicture);
  return { body: root.innerHTML, meta, missingPictures };
}

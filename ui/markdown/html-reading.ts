import { HTML_BLOCK_ATTRIBUTE } from './html-blocks';
import { TOKEN_ATTRIBUTE } from './inline-html';
import { DOMParser as ProseMirrorDOMParser, type Fragment, type Node as ProseMirrorNode, type ParseOptions, type Schema } from '@tiptap/pm/model';

/**
 * HTML blocks the editor reads into its own nodes (tables, lists, pictures,
 * embeds, links), through the one parser the editor has for HTML: the schema's
 * parse rules. The parser drops what it has no node, mark or attribute for; so
 * HTML holding any of that (a table's `<caption>`, a `class`, a `<tfoot>`, the
 * `data-checked` of a task list as the editor's clipboard writes it) is not read
 * but kept as written: 'lossy', also when it leaves an element open. HTML that
 * leaves an element open and drops nothing reads only with the blocks after it:
 * 'open'.
 */
export function readOwnHtml(schema: Schema, html: string): ProseMirrorNode[] | 'lossy' | 'open' {
  const template = document.createElement('template');
  template.innerHTML = html;
  if (!keepsEverything(template.content)) return 'lossy';
  if (!closesEverything(html)) return 'open';
  const parsed = ProseMirrorDOMParser.fromSchema(schema).parse(template.content, { topOpen: true } as ParseOptions);
  return topLevelNodes(schema, parsed.content);
}

/** Nodes parsed from HTML as top-level blocks: a run of loose inline nodes becomes a paragraph. */
export function topLevelNodes(schema: Schema, fragment: Fragment): ProseMirrorNode[] {
  const nodes: ProseMirrorNode[] = [];
  let inline: ProseMirrorNode[] = [];
  const wrap = () => {
    if (inline.length > 0) nodes.push(schema.nodes.paragraph.create(null, inline));
    inline = [];
  };
  fragment.forEach((node) => {
    if (node.isInline) inline.push(node);
    else {
      wrap();
      nodes.push(node);
    }
  });
  wrap();
  return nodes;
}

/** What the parser keeps, by element: the attributes it reads. */
const KEPT: Record<string, readonly string[]> = {
  table: [],
  thead: [],
  tbody: [],
  tr: ['style'],
  th: ['align', 'colspan', 'rowspan', 'colwidth', 'style'],
  td: ['align', 'colspan', 'rowspan', 'colwidth', 'style'],
  p: [],
  pre: [],
  blockquote: [],
  h1: [],
  h2: [],
  h3: [],
  h4: [],
  h5: [],
  h6: [],
  hr: [],
  br: [],
  em: [],
  i: [],
  strong: [],
  b: [],
  code: [],
  s: [],
  del: [],
  strike: [],
  u: [],
  mark: [],
  a: ['href'],
  img: ['src', 'alt', 'title', 'width', 'style'],
  ul: [],
  ol: ['start', 'type'],
  li: [],
  // The forms the writer gives an embed; the editor sets these itself.
  iframe: ['src', 'width', 'height', 'frameborder', 'allowfullscreen', 'referrerpolicy'],
};

/** Style declarations the editor reads (sizes, a cell's alignment); any other is dropped. */
const READ_STYLE = /^\s*(?:(?:min-)?width|height|text-align)\s*:[^;]*$/;

/** Whether the parser would drop nothing of the HTML: no element, attribute or comment it has no place for. */
export function readsWhole(html: string): boolean {
  const template = document.createElement('template');
  template.innerHTML = html;
  return keepsEverything(template.content);
}

function keepsEverything(root: DocumentFragment): boolean {
  for (const el of Array.from(root.querySelectorAll('*'))) {
    // The editor's own forms of kept HTML, as its writer puts them into a table.
    if (el.localName === 'span' && el.hasAttribute(TOKEN_ATTRIBUTE)) continue;
    if (el.closest(`div[${HTML_BLOCK_ATTRIBUTE}]`)) continue;
    const kept = KEPT[el.localName];
    if (!kept) return false;
    for (const attr of Array.from(el.attributes)) {
      if (el.localName === 'code' && attr.name === 'class' && /^language-\S+$/.test(attr.value)) continue;
      if (!kept.includes(attr.name)) return false;
      if (attr.name === 'style' && !attr.value.split(';').every((d) => !d.trim() || READ_STYLE.test(d))) return false;
    }
  }
  // A comment is kept only as written, unless the block is nothing else (it shows nothing).
  const hasComment = document.createTreeWalker(root, NodeFilter.SHOW_COMMENT).nextNode() !== null;
  return !hasComment || (root.querySelector('*') === null && !/\S/.test(root.textContent ?? ''));
}

/** The block closes every element it opens: HTML left open is read with what follows it, never alone. */
export function closesEverything(html: string): boolean {
  const open = /<([a-zA-Z][a-zA-Z0-9]*)\b[^>]*?(\/?)>|<\/([a-zA-Z][a-zA-Z0-9]*)\s*>/g;
  const stack: string[] = [];
  for (let m = open.exec(html); m; m = open.exec(html)) {
    if (m[3]) {
      if (stack.pop() !== m[3].toLowerCase()) return false;
    } else if (!m[2] && !VOID.has(m[1].toLowerCase())) stack.push(m[1].toLowerCase());
  }
  return stack.length === 0;
}

const VOID = new Set(['br', 'img', 'hr', 'wbr', 'col', 'input', 'source', 'meta', 'link']);

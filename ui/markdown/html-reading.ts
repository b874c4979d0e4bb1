import { HTML_BLOCK_ATTRIBUTE } from './html-blocks';
import { TOKEN_ATTRIBUTE } from './inline-html';
import { DOMParser as ProseMirrorDOMParser, type Fragment, type Node as ProseMirrorNode, type ParseOptions, type Schema } from '@tiptap/pm/model';

/**
 * HTML blocks the editor reads into its own nodes (tables, lists, pictures,
 * embeds, links), through the one parser the editor has for HTML: the schema's
 * parse rules. HTML is 'kept' as written, not read, where the parser would drop
 * part of it (a table's `<caption>`, a `class`, a `<tfoot>`, the `data-checked`
 * of a task list as the editor's clipboard writes it), and where it leaves an
 * element open: its closing tags stand in a later block, often past Markdown,
 * and an element read open would take in every block after it.
 */
export function readOwnHtml(schema: Schema, html: string): ProseMirrorNode[] | 'kept' {
  const content = readable(html);
  if (!content) return 'kept';
  const parsed = ProseMirrorDOMParser.fromSchema(schema).parse(content, { topOpen: true } as ParseOptions);
  return topLevelNodes(schema, parsed.content);
}

/** Whether the HTML block reads into the editor's nodes whole and by itself: it drops nothing and closes what it opens. */
export function readsOnItsOwn(html: string): boolean {
  return readable(html) !== undefined;
}

const END = 'tessel-end-of-block';

/**
 * The block's HTML as the page parses it, or undefined where the parser would
 * drop part of it or where an element stays open after it. The page's own
 * parser says what stays open: a mark put after the block lands inside an
 * element left open (`<td>`, `<a>`), never inside one it closes by itself
 * (`<li>` before `</ul>`).
 */
function readable(html: string): DocumentFragment | undefined {
  const template = document.createElement('template');
  template.innerHTML = `${html}<!--${END}-->`;
  const end = template.content.lastChild;
  if (end?.nodeType !== Node.COMMENT_NODE || (end as Comment).data !== END) return undefined;
  end.remove();
  return keepsEverything(template.content) ? template.content : undefined;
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

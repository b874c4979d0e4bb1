import TurndownService from 'turndown';
import { gfm } from 'turndown-plugin-gfm';
import { escapeHtml } from './escape-html';
import { HTML_BLOCK_ATTRIBUTE } from './html-blocks';
import type { Dialect } from './file-dialect';
import { OPEN_TAG_ATTRIBUTE, TOKEN_ATTRIBUTE } from './inline-html';
import { cellText, pipeTable, type Alignment } from './pipe-table';
import { embedHtml, escapeText, fenceFor, indentLines, pictureMarkdown } from './markdown-text';

/**
 * Marks an empty line of code text while the whole result goes through the
 * blank-line squeeze; removed again at the end. Chosen per conversion among
 * private-use characters so it never collides with the document's own text.
 */
let emptyLineMark = '\uE000';

/** A private-use character that the HTML does not hold and that is not `taken`. */
function pickMark(html: string, taken = ''): string {
  for (let code = 0xe000; code <= 0xf8ff; code++) {
    const ch = String.fromCharCode(code);
    if (ch !== taken && !html.includes(ch)) return ch;
  }
  throw new Error('no free marker character');
}

/** Code text whose empty lines carry the marker, so they survive the squeeze. */
function protectEmptyLines(code: string): string {
  return code.replace(/^$/gm, emptyLineMark);
}

/**
 * Outer HTML of a block stored as HTML, on one line: Markdown ends an HTML block
 * at the first empty line, so line breaks (only ever inside text and attribute
 * values) are written as character references.
 */
export function storedHtml(node: HTMLElement): string {
  return node.outerHTML.replace(/\r?\n|\r/g, '&#10;');
}

function isText(node: Node | null): node is Text {
  return node !== null && node.nodeType === 3;
}

/**
 * Stands for a "!" that ends a text right before a link, which would make an
 * image of the link; written escaped. Chosen per conversion like the marker of
 * empty code lines.
 */
let bangMark = '\uE001';

function markBangsBeforeLinks(root: HTMLElement): void {
  for (const link of Array.from(root.querySelectorAll('a[href]'))) {
    const prev = link.previousSibling;
    if (isText(prev) && prev.data.endsWith('!') && !link.classList.contains('wikilink')) {
      prev.data = prev.data.slice(0, -1) + bangMark;
    }
  }
}

/** Spaces written before a `<br>`: turndown drops them as white space before a break. */
const SPACES_BEFORE = 'data-md-before';

function keepSpacesBeforeWrittenBreaks(root: HTMLElement): void {
  for (const br of Array.from(root.querySelectorAll(`br[${OPEN_TAG_ATTRIBUTE}]`))) {
    const prev = br.previousSibling;
    if (!isText(prev)) continue;
    const spaces = /[ \t]+$/.exec(prev.data);
    if (!spaces || spaces.index === 0) continue;
    prev.data = prev.data.slice(0, spaces.index);
    br.setAttribute(SPACES_BEFORE, spaces[0]);
  }
}

const KEPT_WHEN_EMPTY = /^(PRE|UL|OL|LI|BLOCKQUOTE|H[1-6])$/;

function createService(): TurndownService {
  const service: TurndownService = new TurndownService({
    headingStyle: 'atx',
    hr: '---',
    bulletListMarker: '-',
    codeBlockStyle: 'fenced',
    fence: '```',
    emDelimiter: '*',
    strongDelimiter: '**',
    linkStyle: 'inlined',
    // Empty code blocks, list items, lists, quotes and headings are still there
    // when the file is read back; only empty paragraphs and inline elements go.
    blankReplacement: (content: string, node: TurndownService.Node): string => {
      if (KEPT_WHEN_EMPTY.test(node.nodeName)) {
        const rules: { forNode(n: Node): TurndownService.Rule } = (service as unknown as { rules: never }).rules;
        const flagged = node as unknown as { isBlank: boolean };
        flagged.isBlank = false;
        const rule: TurndownService.Rule = rules.forNode(node);
        flagged.isBlank = true;
        return (rule.replacement as TurndownService.ReplacementFunction).call(rule, content, node as HTMLElement, service.options);
      }
      return (node as unknown as { isBlock: boolean }).isBlock ? '\n\n' : '';
    },
  });

  service.escape = (text: string) => escapeText(text).split(bangMark).join('\\!');

  // Two lists of one kind in a row would read back as one list.
  service.addRule('list', {
    filter: ['ul', 'ol'],
    replacement: (content, node) => {
      const parent = node.parentNode;
      if (parent?.nodeName === 'LI' && (parent as HTMLElement).lastElementChild === node) return '\n' + content;
      const prev = node.previousElementSibling;
      const split = prev && prev.nodeName === node.nodeName && !isLettered(prev) ? '<!-- -->\n\n' : '';
      return `\n\n${split}${content}\n\n`;
    },
  });

  // The library's item, but blank lines inside an item stay empty: a line of
  // nothing but spaces is noise in every diff.
  service.addRule('listItem', {
    filter: 'li',
    replacement: (content, node, options) => {
      let prefix = dialect.bullet ?? `${options.bulletListMarker}   `;
      const parent = node.parentNode as HTMLElement;
      if (parent.nodeName === 'OL') {
        const start = parent.getAttribute('start');
        const index = Array.prototype.indexOf.call(parent.children, node);
        prefix = `${start ? Number(start) + index : index + 1}${dialect.ordered ?? '.  '}`;
      }
      const single = !/\n\n/.test(content.replace(/^\n+|\n+$/g, ''));
      const isParagraph = /\n$/.test(content) && !(dialect.tight && single);
      const body = content.replace(/^\n+|\n+$/g, '') + (isParagraph ? '\n' : '');
      return prefix + indentLines(body, prefix.length) + (node.nextSibling ? '\n' : '');
    },
  });

  // The library's quote, but a GitHub alert marker is written unescaped, on a line of its own.
  service.addRule('blockquote', {
    filter: 'blockquote',
    replacement: (content) => {
      const body = content
        .replace(/^\n+|\n+$/g, '')
        .replace(/^\\\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\\\](?:[ \t]*\n|[ \t]+|$)/i, (_m, kind) => `[!${kind}]\n`)
        .replace(/\n+$/, '')
        .replace(/^/gm, '> ');
      return `\n\n${body}\n\n`;
    },
  });

  service.addRule('heading', {
    filter: ['h1', 'h2', 'h3', 'h4', 'h5', 'h6'],
    replacement: (content, node) => {
      const level = Number(node.nodeName.charAt(1));
      const text = content
        .replace(/ {2}\n/g, '<br>') // a heading is one line
        .replace(/(^|[ \t])(#+)([ \t]*)$/, '$1\\$2$3'); // not a closing sequence
      if (dialect.setext && level <= 2 && text.trim() !== '' && !text.includes('\n')) {
        return `\n\n${text}\n${(level === 1 ? '=' : '-').repeat(Math.max(3, text.length))}\n\n`;
      }
      return `\n\n${'#'.repeat(level)} ${text}\n\n`;
    },
  });

  service.use(gfm);

  service.addRule('taskListItem', {
    filter: (node) => node.nodeName === 'LI' && node.getAttribute('data-type') === 'taskItem',
    replacement: (content, node) => {
      const el = node as HTMLElement;
      const prefix = el.getAttribute('data-checked') === 'true' ? '- [x] ' : '- [ ] ';
      // Indent continuation lines under the item's text, two columns in.
      const body = indentLines(content.trim(), 2);
      return prefix + body + (el.nextSibling ? '\n' : '');
    },
  });

  service.addRule('codeBlock', {
    filter: (node) => isCodeBlock(node as HTMLElement),
    replacement: (_content, node) => codeBlock(node as HTMLElement),
  });

  service.addRule('image', {
    filter: 'img',
    replacement: (_content, node) => {
      const el = node as HTMLElement;
      const picture = { src: el.getAttribute('src') || '', alt: el.getAttribute('alt') || '', title: el.getAttribute('title'), width: el.getAttribute('width') || null };
      return pictureMarkdown(picture, service.escape);
    },
  });

  service.addRule('iframe', {
    filter: 'iframe',
    replacement: (_content, node) => {
      const el = node as HTMLElement;
      const html = embedHtml(el.getAttribute('src') || '', el.getAttribute('width'), el.getAttribute('height'));
      return html && `\n\n${html}\n\n`;
    },
  });

  service.addRule('table', {
    filter: 'table',
    replacement: (_content, node) => {
      const rows = pipeRows(node as HTMLElement);
      if (rows) return `\n\n${pipeTable(rows.cells, rows.align).join('\n')}\n\n`;
      return `\n\n${storedHtml(cleanTable(node as HTMLElement))}\n\n`;
    },
  });

  service.addRule('strikethrough', {
    filter: (node) => /^(DEL|S|STRIKE)$/.test(node.nodeName),
    replacement: (content) => `~~${content}~~`,
  });

  service.addRule('wikilink', {
    filter: (node) => node.nodeName === 'A' && (node as HTMLElement).classList.contains('wikilink'),
    replacement: (_content, node) => {
      const el = node as HTMLElement;
      const target = el.getAttribute('data-target') || el.textContent || '';
      // A target the bracket form cannot hold is written as the element itself.
      if (/[[\]\n]/.test(target) || !target.trim()) {
        const t = escapeHtml(target).replace(/\n/g, '&#10;');
        return `<a class="wikilink" data-target="${t}" href="#">${t}</a>`;
      }
      // Shown text other than the target is written after a bar, when both forms can hold it.
      const shown = (el.textContent || '').replace(/\s+/g, ' ').trim();
      if (shown && shown !== target && !/[[\]|\n]/.test(shown) && !target.includes('|')) return `[[${target}|${shown}]]`;
      return `[[${target}]]`;
    },
  });

  service.addRule('highlight', {
    filter: 'mark',
    replacement: (content, node) => {
      // The "==" form cannot hold "=" or a line break, nor follow a "=".
      const prev = node.previousSibling;
      if (/[=\n]/.test(content) || (isText(prev) && /=$/.test(prev.nodeValue ?? ''))) {
        return `<mark>${content}</mark>`;
      }
      return `==${content}==`;
    },
  });

  // Kept as the file held it; its empty lines survive the squeeze like code's.
  service.addRule('htmlBlock', {
    filter: (node) => node.nodeName === 'DIV' && (node as HTMLElement).hasAttribute(HTML_BLOCK_ATTRIBUTE),
    replacement: (_content, node) => `\n\n${protectEmptyLines((node as HTMLElement).getAttribute(HTML_BLOCK_ATTRIBUTE) ?? '')}\n\n`,
  });

  // Inline HTML as written: a kept open tag around its words, a token, a `<br>`.
  service.addRule('writtenInlineHtml', {
    filter: (node) => (node as HTMLElement).hasAttribute?.(OPEN_TAG_ATTRIBUTE) && node.nodeName !== 'BR',
    replacement: (content, node) => `${(node as HTMLElement).getAttribute(OPEN_TAG_ATTRIBUTE)}${content}</${node.nodeName.toLowerCase()}>`,
  });
  service.addRule('writtenBreak', {
    filter: (node) => node.nodeName === 'BR' && (node as HTMLElement).hasAttribute(OPEN_TAG_ATTRIBUTE),
    replacement: (_content, node) => {
      const written = (node as HTMLElement).getAttribute(OPEN_TAG_ATTRIBUTE) ?? '<br>';
      // The spaces written after it, unless nothing follows it any more.
      return ((node as HTMLElement).getAttribute(SPACES_BEFORE) ?? '') + (node.nextSibling ? written : written.trimEnd());
    },
  });
  service.addRule('htmlToken', {
    filter: (node) => node.nodeName === 'SPAN' && (node as HTMLElement).hasAttribute(TOKEN_ATTRIBUTE),
    replacement: (_content, node) => (node as HTMLElement).getAttribute(TOKEN_ATTRIBUTE) ?? '',
  });

  service.addRule('footnoteReference', {
    filter: (node) => node.nodeName === 'SUP' && (node as HTMLElement).hasAttribute('data-footnote-ref'),
    replacement: (_content, node) => `[^${(node as HTMLElement).getAttribute('data-footnote-ref')}]`,
  });

  // Lines after the first are indented by four, so they stay inside the footnote.
  service.addRule('footnoteDefinition', {
    filter: (node) => node.nodeName === 'DIV' && (node as HTMLElement).hasAttribute('data-footnote'),
    replacement: (content, node) => {
      const label = (node as HTMLElement).getAttribute('data-footnote');
      return `\n\n[^${label}]: ${indentLines(content.replace(/^\n+|\n+$/g, ''), 4)}\n\n`;
    },
  });

  service.addRule('letteredList', {
    filter: (node) => isLettered(node),
    replacement: (_content, node) => `\n\n${storedHtml(node as HTMLElement)}\n\n`,
  });

  // Markdown has no underline; the HTML element reads back as one.
  service.addRule('underline', {
    filter: 'u',
    replacement: (content) => `<u>${content}</u>`,
  });

  return service;
}


/**
 * The table's cells as pipe-table Markdown, or undefined when a pipe table cannot
 * hold it: no header row, merged cells, set widths or heights, or block content
 * (more than one paragraph, lists, code) in a cell.
 */
function pipeRows(table: HTMLElement): { cells: string[][]; align: Alignment[] } | undefined {
  const rows = Array.from(table.querySelectorAll('tr'));
  if (rows.length === 0 || rows.some((row) => row.closest('table') !== table)) return undefined;
  const cells: string[][] = [];
  let align: Alignment[] = [];
  for (const [r, row] of rows.entries()) {
    if (row.getAttribute('style')?.includes('height')) return undefined;
    const out: string[] = [];
    for (const cell of Array.from(row.children) as HTMLElement[]) {
      if (cell.nodeName !== (r === 0 ? 'TH' : 'TD')) return undefined;
      if (Number(cell.getAttribute('colspan') || 1) !== 1 || Number(cell.getAttribute('rowspan') || 1) !== 1) return undefined;
      if (cell.getAttribute('colwidth')) return undefined;
      const blocks = Array.from(cell.children);
      if (blocks.length > 1 || (blocks.length === 1 && blocks[0].nodeName !== 'P')) return undefined;
      const markdown = blocks.length === 0 ? '' : service.turndown(blocks[0] as HTMLElement);
      out.push(cellText(markdown));
      if (r === 0) align.push((cell.getAttribute('align') as Alignment) || null);
    }
    cells.push(out);
  }
  if (cells.some((row) => row.length !== align.length) || align.length === 0) return undefined;
  align = align.map((a) => (a === 'left' || a === 'center' || a === 'right' ? a : null));
  return { cells, align };
}

/** The table without what only the editor uses: column groups, inline styles, default spans. */
export function cleanTable(table: HTMLElement): HTMLElement {
  const clean = table.cloneNode(true) as HTMLElement;
  clean.querySelectorAll('colgroup').forEach((group) => group.remove());
  for (const el of [clean, ...Array.from(clean.querySelectorAll('*'))]) {
    if (el.nodeName === 'TABLE' || el.nodeName === 'TD' || el.nodeName === 'TH') el.removeAttribute('style');
    if (el.getAttribute('colspan') === '1') el.removeAttribute('colspan');
    if (el.getAttribute('rowspan') === '1') el.removeAttribute('rowspan');
  }
  return clean;
}

function isLettered(node: Element): boolean {
  const type = node.nodeName === 'OL' ? node.getAttribute('type') : null;
  return type === 'a' || type === 'A';
}

function isCodeBlock(node: HTMLElement): boolean {
  return node.nodeName === 'PRE' && node.firstChild !== null && node.firstChild.nodeName === 'CODE';
}

function codeBlock(pre: HTMLElement): string {
  const code = pre.firstChild as HTMLElement;
  const language = (code.getAttribute('class') || '').replace('language-', '');
  const text = code.textContent || '';
  const fence = fenceFor(text, dialect.fence);
  const body = text ? `${protectEmptyLines(text)}\n` : '';
  return `\n${fence}${language}\n${body}${fence}\n`;
}




/** The file's own forms for the conversion under way; the defaults outside one. */
let dialect: Dialect = {};

const service = createService();

/**
 * Markdown for document HTML, ending in exactly one line break. Code text keeps
 * its empty lines; everywhere else a run of empty lines becomes one.
 */
export function htmlToMarkdown(html: string, style: Dialect = {}): string {
  dialect = style;
  const defaults = { ...service.options };
  if (style.em) service.options.emDelimiter = style.em;
  if (style.strong) service.options.strongDelimiter = style.strong;
  if (style.hardBreak) service.options.br = style.hardBreak;
  try {
    return convertHtml(html);
  } finally {
    Object.assign(service.options, defaults);
    dialect = {};
  }
}

function convertHtml(html: string): string {
  emptyLineMark = pickMark(html);
  bangMark = pickMark(html, emptyLineMark);
  const root = document.createElement('div');
  root.innerHTML = html;
  markBangsBeforeLinks(root);
  keepSpacesBeforeWrittenBreaks(root);
  let markdown = service.turndown(root);
  markdown = markdown.replace(/\n{3,}/g, '\n\n');
  // An empty code line indented inside a list item needs no indentation.
  markdown = markdown.replace(new RegExp(`^ +${emptyLineMark}$`, 'gm'), '');
  markdown = markdown.split(emptyLineMark).join('');
  if (!markdown.endsWith('\n')) markdown += '\n';
  return markdown;
}

import { DOMParser as ProseMirrorDOMParser, type ParseOptions, type Schema } from '@tiptap/pm/model';
import type { Token } from 'marked';
import { escapeHtml } from './escape-html';
import { HTML_BLOCK_ATTRIBUTE } from './html-blocks';
import { topLevelNodes } from './html-reading';
import { marked } from './markdown-to-html';
import type { Block } from './opened-document';

// Blocks the token table cannot build are read the old way: marked renders their
// HTML and the page's parser reads it with the editor's rules.

/** One block's HTML, as the converter renders it within the whole file. */
export function renderBlock(token: Token, all: Token[] & { links?: unknown }): string {
  const list = Object.assign([token], { links: all.links });
  return marked.parser(list);
}

/**
 * Parses the HTML of the blocks not built from their tokens with the editor's
 * rules, in one DOM, and gives each its nodes. `raws` are the blocks' Markdown.
 * A block whose HTML leaves an element open (an `<iframe>` never closed, a table
 * opened in an item of a list read through HTML) would take in the blocks after
 * it: it is kept as written instead, an HTML block, and the blocks after it read
 * as their own.
 */
export function* parseBlocks(
  schema: Schema,
  parseOptions: object | undefined,
  htmls: (string | undefined)[],
  raws: (string | undefined)[],
  blocks: Block[],
): Generator<void, void> {
  if (!htmls.some((h) => h !== undefined)) return;
  // A fresh marker per load, so a comment in the file can never pass for one. One goes in
  // front of each block and one at the end: a block whose next marker is not at the top
  // level left an element open.
  const sentinel = `tessel-block-${Math.random().toString(36).slice(2)}:`;
  const END = -1;
  let body: HTMLElement;
  for (;;) {
    let html = '';
    for (let i = 0; i < blocks.length; i++) if (htmls[i] !== undefined) html += `<!--${sentinel}${i}-->${htmls[i]}`;
    html += `<!--${sentinel}${END}-->`;
    // The page's own parser, and the nodes left where they are: moving or removing
    // the body's children one by one is quadratic in some DOMs.
    yield;
    body = new window.DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
    yield;
    const standing = new Set<number>();
    for (const child of Array.from(body.childNodes)) {
      if (child.nodeType === 8 && (child as Comment).data.startsWith(sentinel)) standing.add(Number((child as Comment).data.slice(sentinel.length)));
    }
    const leftOpen = new Set<number>();
    let last: number | undefined;
    for (const i of [...htmls.keys(), END]) {
      if (i !== END && htmls[i] === undefined) continue;
      if (standing.has(i)) last = i;
      else if (last !== undefined) leftOpen.add(last);
    }
    if (leftOpen.size === 0) break;
    for (const i of leftOpen) htmls[i] = keptAsWritten(raws[i] ?? '');
  }

  const parser = ProseMirrorDOMParser.fromSchema(schema);
  // Left open at the top so a block that yields nothing gets no filler paragraph.
  const options = { ...(parseOptions as ParseOptions | undefined), topOpen: true } as ParseOptions;
  const children = body.childNodes;
  let current = END;
  let from = 0;
  const flush = (to: number) => {
    if (current === END || to <= from) return;
    const parsed = parser.parse(body, { ...options, from, to });
    blocks[current].nodes = [...blocks[current].nodes, ...topLevelNodes(schema, parsed.content)];
  };
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.nodeType !== 8 || !(child as Comment).data.startsWith(sentinel)) continue;
    flush(i);
    current = Number((child as Comment).data.slice(sentinel.length));
    from = i + 1;
    if (current % 64 === 63) yield;
  }
}

/** A block's Markdown as an HTML block, kept as written. */
function keptAsWritten(raw: string): string {
  return `<div ${HTML_BLOCK_ATTRIBUTE}="${escapeHtml(raw.replace(/\n+$/, ''))}"></div>`;
}

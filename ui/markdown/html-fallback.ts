import {
  DOMParser as ProseMirrorDOMParser,
  type Node as ProseMirrorNode,
  type ParseOptions,
  type Schema,
} from '@tiptap/pm/model';
import type { Token } from 'marked';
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
 * rules, in one DOM. A marker comment goes in front of each block, built ones
 * included; a block whose HTML leaves an element open (an HTML block that spans
 * blank lines) swallows the markers after it, and then the blocks it swallowed
 * join it as one. Answers false, changing nothing, when it swallowed a built block.
 *
 * With `part`, the blocks are a part of a longer text whose later blocks are parsed on their
 * own: answers 'open', changing nothing, when the part's HTML leaves an element open (or one
 * that later text would take up again), since what follows would then be read inside it.
 */
export function* parseBlocks(
  schema: Schema,
  parseOptions: object | undefined,
  htmls: (string | undefined)[],
  blocks: Block[],
  built: Token[],
  mode: { part?: boolean } = {},
): Generator<void, boolean | 'open'> {
  // A fresh marker per load, so a comment in the file can never pass for one.
  const sentinel = `tessel-block-${Math.random().toString(36).slice(2)}:`;
  let html = '';
  let parsed = 0;
  for (let i = 0; i < blocks.length; i++) {
    const h = htmls[i];
    if (h !== undefined) {
      html += `<!--${sentinel}${i}-->${h}`;
      parsed++;
    } else if (built[i]) html += `<!--${sentinel}${i}-->`;
  }
  if (parsed === 0) return true;
  // The page's own parser, and the nodes left where they are: moving or removing
  // the body's children one by one is quadratic in some DOMs.
  yield;
  // An element after the part lands in the body itself only when nothing is left open and no
  // formatting element is waiting to be opened again.
  const probe = `${sentinel}end`;
  if (mode.part) html += `<span id="${probe}"></span>`;
  const body = new window.DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
  if (mode.part) {
    const end = body.ownerDocument.getElementById(probe);
    if (!end || end.parentNode !== body || end.attributes.length !== 1) return 'open';
    end.remove();
  }
  yield;
  const parser = ProseMirrorDOMParser.fromSchema(schema);
  // Left open at the top so a block that yields nothing gets no filler paragraph.
  const options = { ...(parseOptions as ParseOptions | undefined), topOpen: true } as ParseOptions;

  const children = body.childNodes;
  const standing = new Set<number>();
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.nodeType === 8 && (child as Comment).data.startsWith(sentinel)) standing.add(Number((child as Comment).data.slice(sentinel.length)));
  }
  if (built.some((_token, i) => !standing.has(i))) return false;

  let current = -1;
  let from = 0;
  const flush = (to: number) => {
    if (current < 0 || to <= from) return;
    const parsed = parser.parse(body, { ...options, from, to });
    blocks[current].nodes = [...blocks[current].nodes, ...topLevelNodes(schema, parsed.content)];
  };
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.nodeType !== 8 || !(child as Comment).data.startsWith(sentinel)) continue;
    const index = Number((child as Comment).data.slice(sentinel.length));
    flush(i);
    if (built[index]) {
      current = -1; // its nodes are made; nothing of the HTML follows its marker
      continue;
    }
    // Blocks whose markers were swallowed join the one that swallowed them.
    for (let j = current + 1; j < index; j++) {
      if (htmls[j] !== undefined && current >= 0) mergeInto(blocks, current, j);
    }
    current = index;
    from = i + 1;
    if (index % 64 === 63) yield;
  }
  flush(children.length);
  for (let j = current + 1; j < htmls.length; j++) {
    if (htmls[j] !== undefined && current >= 0) mergeInto(blocks, current, j);
  }
  compact(blocks);
  return true;
}

/** Folds block `j` into block `into`: its text follows, it has no nodes of its own. */
function mergeInto(blocks: Block[], into: number, j: number): void {
  blocks[into].text += blocks[j].text;
  blocks[j].text = '';
  (blocks[j] as Block & { merged?: boolean }).merged = true;
}

function compact(blocks: Block[]): void {
  for (let i = blocks.length - 1; i >= 0; i--) {
    if ((blocks[i] as Block & { merged?: boolean }).merged) blocks.splice(i, 1);
  }
}


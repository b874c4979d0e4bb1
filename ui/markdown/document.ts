import type { Editor } from '@tiptap/core';
import {
  DOMParser as ProseMirrorDOMParser,
  Fragment,
  type Node as ProseMirrorNode,
  type ParseOptions,
  type Schema,
} from '@tiptap/pm/model';
import { Selection } from '@tiptap/pm/state';
import { Lexer, type Token, type TokensList } from 'marked';
import { showControls, writeControls } from './control-characters';
import { FRONT_MATTER_LANGUAGE, splitFrontMatter, writeFrontMatter } from './front-matter';
import { letThrough, refuseInput } from './input-refusal';
import { lexOffThread } from './lex-off-thread';
import { marked } from './markdown-to-html';
import { DialectReader } from './file-dialect';
import { startOpening } from './opening';
import { nodesToMarkdown } from './node-to-markdown';
import { blockToNodes } from './token-to-node';
import { rewriteBlock, type Context } from './rewrite';
import { SPLICED_BLOCK, spliceEdit } from './long-block';
import { render } from './rewrite/block';

/** One top-level block of the opened file and the editor nodes it became. */
interface Block {
  /** The block's text as the file holds it, blank lines after it included. */
  text: string;
  /** The top-level nodes it became; none for definitions, comments and blank lines. */
  nodes: ProseMirrorNode[];
  frontMatter?: { close: string };
}

interface Opened {
  text: string;
  doc: ProseMirrorNode;
  blocks: Block[];
  eol: string;
  finalBreak: boolean;
  /** The file's link definitions, for references in blocks written again. */
  links: Context['links'];
  /** How the file writes lists, fences, headings…, for blocks new to it. */
  style: DialectReader;
}

const opened = new WeakMap<Editor, Opened>();
/** Editors whose file's control characters are shown as symbols. */
const symbolsForControls = new WeakSet<Editor>();
/** Editors whose document is arriving a part at a time: none of them is whole yet. */
const arriving = new WeakSet<Editor>();


/**
 * Loads a Markdown file's text into the editor, replacing its content, and keeps
 * what `saveMarkdown` needs to write untouched blocks back exactly as they were.
 * Not an edit: no update event, nothing to undo.
 */
export function loadMarkdown(editor: Editor, file: string, options: { route?: OpenRoute } = {}): void {
  const text = shownText(editor, file);
  const steps = loading(editor, text, { first: Infinity, next: Infinity }, null, options.route);
  while (!steps.next().done);
}

/**
 * `loadMarkdown` in steps, handing the page back between them, so a long file
 * never holds the window for long: the editor takes no input until the whole
 * document is in, and shows it as it arrives.
 */
export async function loadMarkdownInSteps(editor: Editor, file: string, options: StepOptions = {}): Promise<void> {
  const text = shownText(editor, file);
  const { pause = nextTask, stepMs = STEP_MS } = options;
  // A short file goes in at once. Each insertion costs the view and the layout
  // work that grows with the document, so up to a few megabytes the rest
  // follows the first screenful in one insertion.
  const next = options.nodesPerStep ?? (text.length >= STEPPED_INSERTION_FROM ? NODES_PER_STEP : Infinity);
  const parts: Parts = {
    first: options.firstPart ?? (text.length >= FIRST_PART_FROM ? Math.min(FIRST_PART_NODES, next) : next),
    next,
    onFirst: options.onFirstPart,
  };
  const allowInput = refuseInput(editor);
  const endOpening = startOpening(editor);
  arriving.add(editor);
  try {
    const source = markdownSource(text);
    const lexed = source.length >= (options.offThreadFrom ?? OFF_THREAD_FROM) ? await lexOffThread(source) : null;
    if (editor.isDestroyed) return;
    let since = performance.now();
    for (const steps = loading(editor, text, parts, lexed && { source, tokens: lexed }); !steps.next().done; ) {
      if (performance.now() - since < stepMs) continue;
      await pause();
      if (editor.isDestroyed) return;
      since = performance.now();
    }
  } finally {
    arriving.delete(editor);
    allowInput();
    endOpening();
  }
}

/**
 * How blocks become the editor's nodes: straight from marked's tokens where the
 * token-to-node table has an entry for every token of the block, else through
 * the block's HTML; or every block through its HTML (to compare the two).
 */
export type OpenRoute = 'nodes' | 'html';

export interface StepOptions {
  /** Hands the page back; the next step follows when it resolves. */
  pause?: () => Promise<void>;
  /** How long the steps between two pauses may take, in milliseconds. */
  stepMs?: number;
  /** How many top-level blocks the first insertion into the editor takes: about a screenful. */
  firstPart?: number;
  /** How many top-level blocks each insertion after the first takes. */
  nodesPerStep?: number;
  /** Called once the first insertion is in the editor (the top of the document can be shown). */
  onFirstPart?: () => void;
  /** From how many characters the text is lexed on a worker. */
  offThreadFrom?: number;
}

// Below this the worker's start costs more than the lexing it takes off the page.
const OFF_THREAD_FROM = 200_000;

const STEP_MS = 50;
// More than a window's height of blocks, so the first insertion fills the screen.
const FIRST_PART_NODES = 60;
const FIRST_PART_FROM = 200_000;
const NODES_PER_STEP = 2000;
const STEPPED_INSERTION_FROM = 2_000_000;

/** How the built nodes go into the editor: how many blocks first, how many in each step after. */
interface Parts {
  first: number;
  next: number;
  onFirst?: () => void;
}

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The Markdown that `loading` lexes: the text with line ends made \n, front matter left out. */
function markdownSource(text: string): string {
  const norm = text.replace(/\r\n|\r/g, '\n');
  return norm.slice(splitFrontMatter(norm)?.raw.length ?? 0);
}

/** The work of loading a file, yielding wherever it may stop for a while. */
function* loading(
  editor: Editor,
  text: string,
  parts: Parts,
  lexed: { source: string; tokens: TokensList } | null = null,
  route: OpenRoute = 'nodes',
): Generator<void, void> {
  const schema = editor.schema;
  const norm = text.replace(/\r\n|\r/g, '\n');
  const toOriginal = offsetMap(text);

  const blocks: Block[] = [];
  const spans: [number, number][] = [];
  const addBlock = (start: number, end: number, block: Omit<Block, 'text'>) => {
    blocks.push({ text: '', ...block });
    spans.push([start, end]);
  };

  let offset = 0;
  const fm = splitFrontMatter(norm);
  if (fm) {
    const body = fm.body ? schema.text(fm.body) : undefined;
    const node = schema.nodes.codeBlock.create({ language: FRONT_MATTER_LANGUAGE }, body);
    addBlock(0, fm.raw.length, { nodes: [node], frontMatter: { close: fm.close } });
    offset = fm.raw.length;
  }

  const source = norm.slice(offset);
  const tokens = lexed?.source === source ? lexed.tokens : yield* lexing(source);
  const style = new DialectReader();
  const htmls: (string | undefined)[] = [];
  /** Top-level tokens by block, for blocks built from their tokens. */
  const built: Token[] = [];
  /** The first part's nodes, when they went into the editor before the rest was built. */
  let early: ProseMirrorNode[] | null = null;
  let pos = 0;
  for (let t = 0; t < tokens.length; t++) {
    const token = tokens[t];
    let at = source.startsWith(token.raw, pos) ? pos : source.indexOf(token.raw, pos);
    if (at < 0) at = pos; // cannot place it: keep the text flowing in order
    if (at > pos && spans.length > 0) spans[spans.length - 1][1] = offset + at; // text the lexer skipped
    const end = Math.min(source.length, Math.max(at, pos) + token.raw.length);
    style.see(token);
    if (token.type === 'space' && blocks.length > 0) {
      spans[spans.length - 1][1] = offset + end;
    } else {
      const nodes = route === 'nodes' ? blockToNodes(schema, token) : undefined;
      if (nodes) built[blocks.length] = token;
      else htmls[blocks.length] = token.type === 'space' ? '' : renderBlock(token, tokens);
      addBlock(offset + at, offset + end, { nodes: nodes ?? [] });
    }
    pos = end;
    if (!early && blocks.length > parts.first && htmls.length === 0) {
      // The blocks before the first one read through HTML are final: show them while the rest is built.
      early = blocks.slice(0, parts.first).flatMap((b) => b.nodes);
      insertPart(editor, early, 0);
      parts.onFirst?.();
      yield;
    }
    if (t % 64 === 63) yield;
  }
  if (spans.length === 0) addBlock(offset, norm.length, { nodes: [] });
  else spans[spans.length - 1][1] = norm.length;
  blocks.forEach((block, i) => {
    block.text = text.slice(toOriginal(spans[i][0]), toOriginal(spans[i][1]));
  });

  if (!(yield* parseBlocks(schema, editor.options.parseOptions, htmls, blocks, built))) {
    // HTML left open swallowed a block built from its tokens: as one DOM, like before.
    built.forEach((token, i) => {
      htmls[i] = renderBlock(token, tokens);
      blocks[i].nodes = [];
    });
    yield* parseBlocks(schema, editor.options.parseOptions, htmls, blocks, []);
  }

  // In one transaction, or a part at a time with the page's turn in between.
  const nodes = blocks.flatMap((b) => b.nodes);
  // Unless the first part is in already (and was not built again through HTML).
  const inAlready = early !== null && early.every((node, i) => nodes[i] === node) ? early.length : 0;
  if (inAlready > 0 && inAlready < nodes.length) yield;
  for (let from = inAlready, to = from ? from + parts.next : parts.first; from === 0 || from < nodes.length; from = to, to += parts.next) {
    insertPart(editor, nodes.slice(from, to), from);
    if (from === 0 && !early) parts.onFirst?.();
    if (to < nodes.length) yield;
  }

  // Plugins may have mended a node as it arrived (a table, say): take the
  // nodes that stand in the document now.
  const doc = editor.state.doc;
  if (nodes.length === 0) {
    // The editor's one empty paragraph stands in for a file with no visible block.
  } else if (doc.childCount === nodes.length) {
    let k = 0;
    for (const block of blocks) block.nodes = block.nodes.map(() => doc.child(k++));
  } else {
    // A node was dropped on the way in: keep the nodes that arrived.
    const present = new Set<ProseMirrorNode>();
    doc.forEach((node) => present.add(node));
    for (const block of blocks) block.nodes = block.nodes.filter((node) => present.has(node));
  }

  opened.set(editor, {
    text,
    doc,
    blocks,
    eol: lineEnding(text),
    finalBreak: /[\r\n]$/.test(text),
    links: tokens.links ?? {},
    style,
  });
}

/** Puts `nodes` into the editor: in place of everything at `from` 0, else after what is there. */
function insertPart(editor: Editor, nodes: ProseMirrorNode[], from: number): void {
  const { schema } = editor;
  const content = schema.topNodeType.createAndFill(null, Fragment.fromArray(nodes))?.content ?? Fragment.empty;
  const { tr } = editor.state;
  if (from === 0) {
    // The caret to the start, shown: otherwise ProseMirror holds the old first block in place
    // on screen, which leaves the view scrolled down by the height of what arrived above it.
    tr.replaceWith(0, tr.doc.content.size, content);
    tr.setSelection(Selection.atStart(tr.doc)).scrollIntoView();
  } else tr.insert(tr.doc.content.size, content);
  tr.setMeta('addToHistory', false).setMeta('preventUpdate', true);
  editor.view.dispatch(letThrough(tr));
}

/** marked's lexing of the whole text, with a chance to stop between the inline parts of its blocks. */
function* lexing(source: string): Generator<void, TokensList> {
  const lexer = new Lexer(marked.defaults);
  lexer.blockTokens(source, lexer.tokens);
  yield;
  const queue = lexer.inlineQueue;
  for (let i = 0; i < queue.length; i++) {
    lexer.state.inRawBlock = false;
    lexer.inlineTokens(queue[i].src, queue[i].tokens);
    if (i % 64 === 63) yield;
  }
  lexer.inlineQueue = [];
  return lexer.tokens;
}

/**
 * The editor's document as Markdown. Blocks of the opened file that were not
 * edited are written exactly as the file held them; edited and new blocks are
 * converted. A document that was never opened from a file, or whose every block
 * changed, is written as `nodesToMarkdown` writes it.
 */
export function saveMarkdown(editor: Editor): string {
  return saveMarkdownMapped(editor).markdown;
}

/**
 * Where the text of a run of top-level nodes lies in the Markdown `saveMarkdown` writes:
 * nodes [from, from + count) are written as markdown.slice(start, end), without the blank
 * lines after them.
 */
export interface WrittenNodes {
  from: number;
  count: number;
  start: number;
  end: number;
  /** Text that belongs to no node (a link definition, a comment) follows before the next run. */
  keptAfter: boolean;
  /** Written only with the whole document: front matter, or a document never opened from a file. */
  fixed: boolean;
}

/** `saveMarkdown`, with where each top-level node went: what an edit of a draft starts from. */
export function saveMarkdownMapped(editor: Editor): { markdown: string; written: WrittenNodes[] } {
  const { markdown, written } = documentMarkdown(editor);
  // Control characters shown as symbols are written back in another length: no map then.
  if (symbolsForControls.has(editor)) return { markdown: writeControls(markdown), written: [] };
  return { markdown, written };
}

/**
 * Writes top-level nodes that took the place of others, for an edit of a draft: a node
 * still of the type of an opened block it came from (`origins`) is written again from that
 * block's own text, as `saveMarkdown` would; the others are converted, several in a row at
 * once, in the file's style. Runs are joined by a blank line. Undefined when the nodes
 * cannot be written that way (the document is still arriving).
 */
export function writeNodes(
  editor: Editor,
  nodes: ProseMirrorNode[],
  origins: (ProseMirrorNode | undefined)[],
): { text: string; runs: { count: number; text: string }[]; separator: string } | undefined {
  if (arriving.has(editor) || symbolsForControls.has(editor)) return undefined;
  const state = opened.get(editor);
  const eol = state?.eol ?? '\n';
  const runs: { count: number; text: string }[] = [];
  const context: Context | undefined = state && {
    fresh: (node) => nodesToMarkdown([node]).replace(/\n+$/, ''),
    links: state.links,
  };
  let pending: ProseMirrorNode[] = [];
  const convert = () => {
    if (pending.length === 0) return;
    const text = state ? convertInStyle(pending, state) : nodesToMarkdown(pending);
    runs.push({ count: pending.length, text: withEol(text.replace(/\n+$/, ''), eol) });
    pending = [];
  };
  nodes.forEach((node, i) => {
    const origin = origins[i];
    const source = origin && state && context ? sourceOf(state).get(origin) : undefined;
    const rewritten =
      source && context && origin!.type === node.type
        ? rewriteSafely(origin!, splitSeparator(source.text).body.replace(/\r\n?/g, '\n'), node, context)
        : undefined;
    if (rewritten === undefined) pending.push(node);
    else {
      convert();
      runs.push({ count: 1, text: withEol(rewritten, eol) });
    }
  });
  convert();
  return { text: runs.map((run) => run.text).join(eol + eol), runs, separator: eol + eol };
}

/** Whether the node is one an opened block became, by itself: an edit of it can be written from that block. */
export function isOpenedBlock(editor: Editor, node: ProseMirrorNode): boolean {
  const state = opened.get(editor);
  return state !== undefined && sourceOf(state).has(node);
}

const sources = new WeakMap<Opened, Map<ProseMirrorNode, Block>>();
/** Opened blocks of a single node, by that node. */
function sourceOf(state: Opened): Map<ProseMirrorNode, Block> {
  let map = sources.get(state);
  if (!map) {
    map = new Map();
    for (const block of state.blocks) if (block.nodes.length === 1 && !block.frontMatter) map.set(block.nodes[0], block);
    sources.set(state, map);
  }
  return map;
}

/** The file's text as the editor shows it; throws, changing nothing, when it cannot be shown. */
function shownText(editor: Editor, file: string): string {
  const { text, shown } = showControls(file);
  if (shown) symbolsForControls.add(editor);
  else symbolsForControls.delete(editor);
  return text;
}

function documentMarkdown(editor: Editor): { markdown: string; written: WrittenNodes[] } {
  // Half a document written over the file would lose the rest of it.
  if (arriving.has(editor)) throw new Error('the document is still being opened');
  const state = opened.get(editor);
  const doc = editor.state.doc;
  const whole = (markdown: string) => ({ markdown, written: [{ from: 0, count: doc.childCount, start: 0, end: markdown.length, keptAfter: false, fixed: true }] });
  if (!state) return whole(convertDocument(doc, '\n', true));
  if (doc === state.doc) return { markdown: state.text, written: writtenAsOpened(state) };

  const { blocks, eol } = state;
  const indexOf = new Map<ProseMirrorNode, number>();
  doc.forEach((node, _offset, index) => indexOf.set(node, index));

  // Untouched blocks in document order, kept only while their file order rises.
  const anchors: { block: number; at: number }[] = [];
  const intact: { block: number; at: number }[] = [];
  blocks.forEach((block, i) => {
    if (block.nodes.length === 0) return;
    const at = indexOf.get(block.nodes[0]);
    if (at === undefined || at + block.nodes.length > doc.childCount) return;
    if (block.nodes.every((node, j) => doc.child(at + j) === node)) intact.push({ block: i, at });
  });
  intact.sort((a, b) => a.at - b.at);
  for (const anchor of intact) {
    const last = anchors[anchors.length - 1];
    if (!last || (anchor.block > last.block && anchor.at >= last.at + blocks[last.block].nodes.length)) anchors.push(anchor);
  }

  const keepsText = blocks.some((b) => b.nodes.length === 0 && b.text.trim() !== '');
  if (anchors.length === 0 && !keepsText) {
    // Nothing of the file is left as it was; a block still of its old type is
    // written again from its own text, else the whole document is converted.
    const all: ProseMirrorNode[] = [];
    doc.forEach((node) => all.push(node));
    if (pairBlocks(blocks, 0, blocks.length, all).size === 0) return whole(convertDocument(doc, eol, state.finalBreak));
  }

  const pieces: Piece[] = [];
  const original = (i: number, nodes?: [number, number]) =>
    pieces.push({ kind: 'original', block: i, ...splitSeparator(blocks[i].text), nodes });
  const context: Context = {
    fresh: (node) => nodesToMarkdown([node]).replace(/\n+$/, ''),
    links: state.links,
  };
  const gap = (fromBlock: number, toBlock: number, fromNode: number, toNode: number) => {
    const nodes: ProseMirrorNode[] = [];
    for (let k = fromNode; k < toNode; k++) nodes.push(doc.child(k));
    let first = fromNode; // the document index of nodes[0]
    if (nodes.length > 0 && fromNode === 0 && isFrontMatter(nodes[0])) {
      const close = blocks[0]?.frontMatter?.close;
      const sep = blocks[0]?.frontMatter ? splitSeparator(blocks[0].text).sep : '';
      pieces.push({ kind: 'frontMatter', body: withEol(writeFrontMatter(nodes[0].textContent, close), eol), sep, nodes: [0, 1] });
      nodes.shift();
      first++;
      if (blocks[fromBlock]?.frontMatter) fromBlock++;
    }
    // An edited block is written again from its own text where it can be;
    // other nodes go through the converter, several in a row at once.
    const paired = pairBlocks(blocks, fromBlock, toBlock, nodes);
    let next = 0;
    const fresh = (to: number) => {
      if (to <= next) return;
      const body = withEol(convertInStyle(nodes.slice(next, to), state).replace(/\n+$/, ''), eol);
      if (body) pieces.push({ kind: 'converted', body, sep: '', nodes: [first + next, first + to] });
      next = to;
    };
    for (let i = fromBlock; i < toBlock; i++) {
      const at = paired.get(i);
      if (blocks[i].nodes.length === 0) original(i);
      else if (at === undefined) fresh(nextPaired(paired, i, toBlock) ?? nodes.length);
      else {
        fresh(at);
        const { body, sep } = splitSeparator(blocks[i].text);
        const written = body.replace(/\r\n?/g, '\n');
        const spliced = written.length >= SPLICED_BLOCK ? spliceEdit(blocks[i].nodes[0], written, nodes[at]) : undefined;
        const text = spliced ?? rewriteSafely(blocks[i].nodes[0], written, nodes[at], context);
        if (text === undefined) fresh(at + 1);
        else {
          pieces.push({ kind: 'original', block: i, body: withEol(text, eol), sep, nodes: [first + at, first + at + 1] });
          next = at + 1;
        }
      }
    }
    fresh(nodes.length);
  };

  let block = 0;
  let node = 0;
  for (const anchor of anchors) {
    gap(block, anchor.block, node, anchor.at);
    original(anchor.block, [anchor.at, anchor.at + blocks[anchor.block].nodes.length]);
    block = anchor.block + 1;
    node = anchor.at + blocks[anchor.block].nodes.length;
  }
  gap(block, blocks.length, node, doc.childCount);

  return join(pieces, blocks.length, eol, state.finalBreak);
}

/** Where the nodes of a document still as opened lie in its file's text. */
function writtenAsOpened(state: Opened): WrittenNodes[] {
  const written: WrittenNodes[] = [];
  let at = 0;
  let node = 0;
  for (const block of state.blocks) {
    const { body } = splitSeparator(block.text);
    if (block.nodes.length > 0) {
      written.push({ from: node, count: block.nodes.length, start: at, end: at + body.length, keptAfter: false, fixed: !!block.frontMatter });
      node += block.nodes.length;
    } else if (written.length > 0 && body) written[written.length - 1].keptAfter = true;
    at += block.text.length;
  }
  return written;
}

/** `rewriteBlock`, or undefined (the converter's form) should it fail: a save must not. */
function rewriteSafely(...args: Parameters<typeof rewriteBlock>): string | undefined {
  try {
    return rewriteBlock(...args);
  } catch (error) {
    console.error('writing an edited block again failed; converting it', error);
    return undefined;
  }
}

/**
 * Edited blocks between two untouched ones, each paired with the node it most
 * likely became: a single-node block and a node of the same type, in order.
 * Maps block index to node index.
 */
function pairBlocks(blocks: Block[], from: number, to: number, nodes: ProseMirrorNode[]): Map<number, number> {
  const paired = new Map<number, number>();
  let cursor = 0;
  for (let i = from; i < to; i++) {
    if (blocks[i].nodes.length !== 1) continue;
    const type = blocks[i].nodes[0].type;
    let k = cursor;
    while (k < nodes.length && nodes[k].type !== type) k++;
    if (k < nodes.length) {
      paired.set(i, k);
      cursor = k + 1;
    }
  }
  return paired;
}

/** The node index of the next paired block after `i`. */
function nextPaired(paired: Map<number, number>, i: number, to: number): number | undefined {
  for (let j = i + 1; j < to; j++) if (paired.has(j)) return paired.get(j);
  return undefined;
}

/** A piece of the written document; `nodes`: the top-level nodes [from, to) it writes. */
type Piece =
  | { kind: 'original'; block: number; body: string; sep: string; nodes?: [number, number] }
  | { kind: 'converted' | 'frontMatter'; body: string; sep: string; nodes?: [number, number] };

function join(pieces: Piece[], blockCount: number, eol: string, finalBreak: boolean): { markdown: string; written: WrittenNodes[] } {
  let out = '';
  const written: WrittenNodes[] = [];
  pieces.forEach((piece, i) => {
    if (piece.nodes && piece.nodes[1] > piece.nodes[0]) {
      written.push({
        from: piece.nodes[0],
        count: piece.nodes[1] - piece.nodes[0],
        start: out.length,
        end: out.length + piece.body.length,
        keptAfter: false,
        fixed: piece.kind === 'frontMatter',
      });
    } else if (written.length > 0 && piece.body) written[written.length - 1].keptAfter = true;
    out += piece.body;
    const next = pieces[i + 1];
    if (!next) {
      const wasLast = piece.kind === 'original' && piece.block === blockCount - 1;
      out += wasLast ? piece.sep : finalBreak && piece.body ? eol : '';
    } else if (piece.kind === 'frontMatter') {
      out += piece.sep || eol;
    } else if (piece.kind === 'original' && next.kind === 'original' && next.block === piece.block + 1) {
      out += piece.sep;
    } else {
      // Blocks that were not neighbours in the file need a blank line between them.
      out += countBreaks(piece.sep) >= 2 ? piece.sep : eol + eol;
    }
  });
  return { markdown: out, written };
}

function convertDocument(doc: ProseMirrorNode, eol: string, finalBreak: boolean): string {
  const nodes: ProseMirrorNode[] = [];
  doc.forEach((node) => nodes.push(node));
  let front = '';
  if (nodes.length > 0 && isFrontMatter(nodes[0])) front = writeFrontMatter(nodes.shift()!.textContent) + '\n';
  const body = nodes.length > 0 ? nodesToMarkdown(nodes) : '\n';
  let markdown = front && body !== '\n' ? `${front}\n${body}` : front || body;
  if (!finalBreak) markdown = markdown.replace(/\n+$/, '');
  return withEol(markdown, eol);
}

/**
 * New blocks in an opened file, written the way the file writes lists, fences,
 * headings, emphasis and line breaks; in the converter's defaults should the
 * file's forms read differently (an underscore inside a word, say).
 */
function convertInStyle(nodes: ProseMirrorNode[], state: Opened): string {
  const plain = nodesToMarkdown(nodes);
  // A tight list's items hold no paragraph elements; they read alike all the same.
  const meaning = (text: string) => render(text, state.links).replace(/<li>\s*<p>/g, '<li>').replace(/<\/p>\s*<\/li>/g, '</li>');
  for (const dialect of [state.style.inline(state.text), state.style.blocks()]) {
    if (Object.values(dialect).every((v) => v === undefined)) continue;
    const styled = nodesToMarkdown(nodes, dialect);
    if (styled === plain || meaning(styled) === meaning(plain)) return styled;
  }
  return plain;
}

function isFrontMatter(node: ProseMirrorNode): boolean {
  return node.type.name === 'codeBlock' && node.attrs.language === FRONT_MATTER_LANGUAGE;
}

/** One block's HTML, as the converter renders it within the whole file. */
function renderBlock(token: Token, all: Token[] & { links?: unknown }): string {
  const list = Object.assign([token], { links: all.links });
  return marked.parser(list);
}

/**
 * Parses the HTML of the blocks not built from their tokens with the editor's
 * rules, in one DOM. A marker comment goes in front of each block, built ones
 * included; a block whose HTML leaves an element open (an HTML block that spans
 * blank lines) swallows the markers after it, and then the blocks it swallowed
 * join it as one. Answers false, changing nothing, when it swallowed a built block.
 */
function* parseBlocks(
  schema: Schema,
  parseOptions: object | undefined,
  htmls: (string | undefined)[],
  blocks: Block[],
  built: Token[],
): Generator<void, boolean> {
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
  const body = new window.DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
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
    blocks[current].nodes = [...blocks[current].nodes, ...topLevel(schema, parsed.content)];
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

/** The fragment's nodes as top-level blocks: loose inline content goes in a paragraph. */
function topLevel(schema: Schema, fragment: Fragment): ProseMirrorNode[] {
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

function splitSeparator(text: string): { body: string; sep: string } {
  const m = /\s*$/.exec(text)!;
  return { body: text.slice(0, m.index), sep: m[0] };
}

function countBreaks(text: string): number {
  let n = 0;
  for (const ch of text) if (ch === '\n') n++;
  return n;
}

function withEol(text: string, eol: string): string {
  return eol === '\n' ? text : text.replace(/\n/g, eol);
}

/** The file's line ending: CRLF when most of its line breaks are. */
function lineEnding(text: string): string {
  const crlf = text.match(/\r\n/g)?.length ?? 0;
  const all = text.match(/\n/g)?.length ?? 0;
  return crlf > all - crlf ? '\r\n' : '\n';
}

/** Maps an offset in the text with "\n" line breaks back to the original text. */
function offsetMap(text: string): (offset: number) => number {
  if (!text.includes('\r\n')) return (offset) => offset;
  const shifts: number[] = []; // normalised offsets of the "\n" of each "\r\n"
  let removed = 0;
  for (let i = text.indexOf('\r\n'); i >= 0; i = text.indexOf('\r\n', i + 2)) {
    shifts.push(i - removed);
    removed++;
  }
  return (offset) => {
    let lo = 0;
    let hi = shifts.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (shifts[mid] < offset) lo = mid + 1;
      else hi = mid;
    }
    return offset + lo;
  };
}

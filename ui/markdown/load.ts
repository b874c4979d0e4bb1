import type { Editor } from '@tiptap/core';
import { Fragment, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Selection } from '@tiptap/pm/state';
import { Lexer, type TokensList } from 'marked';
import { moreToCome, type WholeDocument } from './arriving';
import { showControls } from './control-characters';
import { DialectReader } from './file-dialect';
import { FRONT_MATTER_LANGUAGE, splitFrontMatter } from './front-matter';
import { parseBlocks, renderBlock } from './html-fallback';
import { letThrough, refuseInput } from './input-refusal';
import { lexOffThread } from './lex-off-thread';
import { markdownLexer } from './lexer';
import { lineEnding, offsetMap } from './line-endings';
import { openedDocument, type Block, type OpenedDocument } from './opened-document';
import type { Context } from './rewrite';
import { blockToNodes } from './token-to-node';

// Opening a file: its text lexed once, each top-level block made into the editor's
// nodes, and what a save needs kept with the editor's opened document.

/**
 * Loads a Markdown file's text into the editor, replacing its content, and keeps
 * what `saveMarkdown` needs to write untouched blocks back exactly as they were.
 * Not an edit: no update event, nothing to undo.
 */
export function loadMarkdown(editor: Editor, file: string, options: { route?: OpenRoute } = {}): void {
  const { text, shown } = showControls(file);
  const opened = openedDocument(editor);
  opened.beginLoad();
  const steps = loading(editor, opened, text, shown, { first: Infinity, next: Infinity }, null, options.route);
  while (!steps.next().done);
}

/**
 * `loadMarkdown` in steps, handing the page back between them, so a long file
 * never holds the window for long: the editor takes no input until the whole
 * document is in, and shows it as it arrives. Resolves to false when it did not
 * finish: another load took the editor over, or the editor went away.
 */
export async function loadMarkdownInSteps(editor: Editor, file: string, options: StepOptions = {}): Promise<boolean> {
  const { text, shown } = showControls(file);
  const opened = openedDocument(editor);
  // Another load begun after this one takes the editor over: this one stops at its next step.
  const load = opened.beginLoad();
  const { pause = nextTask, stepMs = STEP_MS } = options;
  // A short file goes in at once. Each insertion costs the view and the layout
  // work that grows with the document, so up to a few megabytes the rest
  // follows the first screenful in one insertion.
  const next = options.nodesPerStep ?? (text.length >= STEPPED_INSERTION_FROM ? NODES_PER_STEP : Infinity);
  // Shares of the whole as the window shows them: whole percents, so a long file tells a few
  // hundred times at most.
  let told = -1;
  const parts: Parts = {
    first: options.firstPart ?? (text.length >= FIRST_PART_FROM ? Math.min(FIRST_PART_NODES, next) : next),
    next,
    onFirst: options.onFirstPart,
    onProgress: (share) => {
      const percent = Math.floor(share * 100);
      if (percent === told || !load.current) return;
      told = percent;
      opened.progress(percent / 100);
    },
  };
  opened.progress(null);
  const allowInput = refuseInput(editor);
  const arrived = opened.arrive();
  try {
    const source = markdownSource(text);
    const lexed = source.length >= (options.offThreadFrom ?? OFF_THREAD_FROM) ? await lexOffThread(source) : null;
    if (!load.current) return false;
    let since = performance.now();
    for (const steps = loading(editor, opened, text, shown, parts, lexed && { source, tokens: lexed }); !steps.next().done; ) {
      if (performance.now() - since < stepMs) continue;
      await pause();
      if (!load.current) return false;
      since = performance.now();
    }
    return true;
  } finally {
    arrived();
    allowInput();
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
  /** How far the load is: building the blocks is the first half, putting them in the second. */
  onProgress?: (share: number) => void;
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
  opened: OpenedDocument,
  text: string,
  controlsShown: boolean,
  parts: Parts,
  lexed: { source: string; tokens: TokensList } | null = null,
  route: OpenRoute = 'nodes',
): Generator<void, void> {
  const early = {
    count: parts.first,
    show: (nodes: ProseMirrorNode[], whole: WholeDocument) => {
      insertPart(editor, nodes, 0, whole);
      parts.onFirst?.();
    },
  };
  // Building the blocks is the first half of the load, putting them in the second.
  const progress = parts.onProgress && ((share: number) => parts.onProgress?.(0.5 * share));
  const read = yield* reading(editor, text, { lexed, route, early, progress });
  const { blocks } = read;

  // In one transaction, or a part at a time with the page's turn in between.
  const nodes = blocks.flatMap((b) => b.nodes);
  // Unless the first part is in already (and was not built again through HTML).
  const inAlready = read.early !== null && read.early.every((node, i) => nodes[i] === node) ? read.early.length : 0;
  if (inAlready > 0 && inAlready < nodes.length) yield;
  for (let from = inAlready, to = from ? from + parts.next : parts.first; from === 0 || from < nodes.length; from = to, to += parts.next) {
    insertPart(editor, nodes.slice(from, to), from, to < nodes.length ? { characters: text.length, blocks: nodes.length } : undefined);
    if (from === 0 && !read.early) parts.onFirst?.();
    parts.onProgress?.(nodes.length > 0 ? 0.5 + 0.5 * Math.min(1, to / nodes.length) : 1);
    if (to < nodes.length) yield;
  }

  const doc = takeArrivedNodes(editor.state.doc, blocks);
  opened.file = {
    text,
    doc,
    blocks,
    eol: lineEnding(text),
    finalBreak: /[\r\n]$/.test(text),
    links: read.links,
    style: read.style,
    controlsShown,
  };
}

/**
 * Plugins may have mended a node as it arrived (a table, say): the blocks take the
 * nodes that stand in the document now.
 */
export function takeArrivedNodes(doc: ProseMirrorNode, blocks: Block[]): ProseMirrorNode {
  const count = blocks.reduce((sum, block) => sum + block.nodes.length, 0);
  if (count === 0) {
    // The editor's one empty paragraph stands in for a file with no visible block.
  } else if (doc.childCount === count) {
    let k = 0;
    for (const block of blocks) block.nodes = block.nodes.map(() => doc.child(k++));
  } else {
    // A node was dropped on the way in: keep the nodes that arrived.
    const present = new Set<ProseMirrorNode>();
    doc.forEach((node) => present.add(node));
    for (const block of blocks) block.nodes = block.nodes.filter((node) => present.has(node));
  }
  return doc;
}

/**
 * Nodes already in the editor for a block whose text is unchanged: `start` and `end` are
 * offsets of its text (without the blank lines after it) in the text being read; `links`, the
 * text's link definitions, null for front matter, which reads the same whatever they are.
 */
export type KeptNodes = (start: number, end: number, links: Context['links'] | null) => ProseMirrorNode[] | undefined;

export interface ReadOptions {
  lexed?: { source: string; tokens: TokensList } | null;
  route?: OpenRoute;
  /** The first blocks, shown while the rest is built; the reading pauses after them. */
  early?: { count: number; show: (nodes: ProseMirrorNode[], whole: WholeDocument) => void };
  kept?: KeptNodes;
  /** The share of the reading done, from 0 to 1. */
  progress?: (share: number) => void;
  /** Whether the text may open with front matter: false for a part of a text that does not begin it. */
  frontMatter?: boolean;
  /** Link definitions made elsewhere in the whole of which the text is a part. */
  links?: Context['links'];
}

/** A text read into blocks: each top-level block's text and the nodes it became. */
export interface ReadText {
  blocks: Block[];
  links: Context['links'];
  style: DialectReader;
  /** The nodes shown early, if any were. */
  early: ProseMirrorNode[] | null;
}

/** Reads a file's text into blocks and their nodes, yielding wherever it may stop for a while. */
export function* reading(editor: Editor, text: string, options: ReadOptions = {}): Generator<void, ReadText> {
  const { lexed = null, route = 'nodes', early: showEarly, kept, progress, links: linksElsewhere } = options;
  const schema = editor.schema;
  const norm = text.replace(/\r\n|\r/g, '\n');
  const toOriginal = offsetMap(text);
  const bodyEnd = (from: number, to: number) => from + norm.slice(from, to).replace(/\s+$/, '').length;

  const blocks: Block[] = [];
  const spans: [number, number][] = [];
  const addBlock = (start: number, end: number, block: Omit<Block, 'text'>) => {
    blocks.push({ text: '', ...block });
    spans.push([start, end]);
  };

  let offset = 0;
  const fm = options.frontMatter === false ? null : splitFrontMatter(norm);
  if (fm) {
    const same = kept?.(0, toOriginal(bodyEnd(0, fm.raw.length)), null);
    const body = fm.body ? schema.text(fm.body) : undefined;
    const node = same?.length === 1 && same[0].type === schema.nodes.codeBlock ? same[0] : schema.nodes.codeBlock.create({ language: FRONT_MATTER_LANGUAGE }, body);
    addBlock(0, fm.raw.length, { nodes: [node], frontMatter: { close: fm.close } });
    offset = fm.raw.length;
  }

  const source = norm.slice(offset);
  const tokens = lexed?.source === source ? lexed.tokens : yield* lexing(source, linksElsewhere);
  const links = tokens.links ?? {};
  const style = new DialectReader();
  const htmls: (string | undefined)[] = [];
  /** The Markdown of each block read through its HTML. */
  const raws: (string | undefined)[] = [];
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
      const same = kept && token.type !== 'space' ? kept(toOriginal(offset + at), toOriginal(bodyEnd(offset + at, offset + end)), links) : undefined;
      const nodes = same ?? (route === 'nodes' ? blockToNodes(schema, token) : undefined);
      if (!nodes) {
        htmls[blocks.length] = token.type === 'space' ? '' : renderBlock(token, tokens);
        raws[blocks.length] = token.raw;
      }
      addBlock(offset + at, offset + end, { nodes: nodes ?? [] });
    }
    pos = end;
    if (showEarly && !early && blocks.length > showEarly.count && htmls.length === 0) {
      // The blocks before the first one read through HTML are final: show them while the rest is built.
      early = blocks.slice(0, showEarly.count).flatMap((b) => b.nodes);
      // At most one block per token left: the whole is not built yet.
      showEarly.show(early, { characters: text.length, blocks: blocks.length + tokens.length - t });
      yield;
    }
    if (t % 64 === 63) {
      progress?.(t / tokens.length);
      yield;
    }
  }
  if (spans.length === 0) addBlock(offset, norm.length, { nodes: [] });
  else spans[spans.length - 1][1] = norm.length;
  blocks.forEach((block, i) => {
    block.text = text.slice(toOriginal(spans[i][0]), toOriginal(spans[i][1]));
  });

  yield* parseBlocks(schema, editor.options.parseOptions, htmls, raws, blocks);
  return { blocks, links, style, early };
}

/**
 * Puts `nodes` into the editor: in place of everything at `from` 0, else after what is there.
 * `whole` tells a part that more of the document follows.
 */
function insertPart(editor: Editor, nodes: ProseMirrorNode[], from: number, whole?: WholeDocument): void {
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
  if (whole) moreToCome(tr, whole);
  editor.view.dispatch(letThrough(tr));
}

/**
 * marked's lexing of the whole text, with a chance to stop between the inline parts of its blocks;
 * `links`, definitions made outside the text, for references in it.
 */
function* lexing(source: string, links?: Context['links']): Generator<void, TokensList> {
  const lexer = new Lexer(markdownLexer.defaults);
  if (links) Object.assign(lexer.tokens.links, links);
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

import type { Editor } from '@tiptap/core';
import { Fragment, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Selection, type Transaction } from '@tiptap/pm/state';
import { Lexer, type Token, type TokensList } from 'marked';
import { moreToCome, type WholeDocument } from './arriving';
import { showControls } from './control-characters';
import { DialectReader } from './file-dialect';
import { FRONT_MATTER_LANGUAGE, splitFrontMatter } from './front-matter';
import { parseBlocks, renderBlock } from './html-fallback';
import { letThrough, refuseInput } from './input-refusal';
import type { LexedPart } from './lex-in-parts';
import { lexOffThread, type LexedParts } from './lex-off-thread';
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
    const lexed = source.length >= (options.offThreadFrom ?? OFF_THREAD_FROM) ? lexOffThread(source, { partChars: options.partChars }) : null;
    try {
      let since = performance.now();
      for (const steps = loading(editor, opened, text, shown, parts, lexed && { source, parts: lexed }); ; ) {
        const step = steps.next();
        if (step.done) break;
        if (step.value) {
          // Waiting for the next part of the lexing.
          await step.value;
          since = performance.now();
        } else if (performance.now() - since < stepMs) continue;
        else {
          await pause();
          since = performance.now();
        }
        if (!load.current) return false;
      }
    } finally {
      lexed?.stop();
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
  /** From how many characters the text is lexed on a worker, a part at a time. */
  offThreadFrom?: number;
  /** About how many characters each part of the lexing takes. */
  partChars?: number;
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

/** The work of loading a file, yielding wherever it may stop for a while (a promise: until it settles). */
function* loading(
  editor: Editor,
  opened: OpenedDocument,
  text: string,
  controlsShown: boolean,
  parts: Parts,
  lexed: LexedText | null = null,
  route: OpenRoute = 'nodes',
): Generator<Promise<unknown> | void, void> {
  // Nodes in the editor so far, and the blocks they came from.
  let nodesIn = 0;
  let blocksIn = 0;
  const whole = (blocks: number) => ({ characters: text.length, blocks });
  const arrive = function* (arrival: Arrival): Generator<void, void> {
    const { blocks, final, changed, ended, estimate } = arrival;
    // Blocks already in that a later definition changed go in anew with the next part: one view update for both.
    let replaced: Transaction | undefined = editor.state.tr;
    if (changed.size > 0 && blocksIn > 0) replaceChanged(replaced, blocks.slice(0, blocksIn), changed);
    if (!replaced.docChanged) replaced = undefined;
    while (blocksIn < final || (ended && nodesIn === 0 && blocksIn === final)) {
      const limit = nodesIn === 0 ? parts.first : parts.next;
      const nodes: ProseMirrorNode[] = [];
      let to = blocksIn;
      while (to < final && (nodes.length === 0 || nodes.length + blocks[to].nodes.length <= limit)) nodes.push(...blocks[to++].nodes);
      const last = ended && to === final;
      if (nodes.length === 0 && !(last && nodesIn === 0)) {
        blocksIn = to;
        continue;
      }
      insertPart(editor, nodes, nodesIn, last ? undefined : whole(Math.max(estimate, nodesIn + nodes.length)), replaced);
      replaced = undefined;
      if (nodesIn === 0) parts.onFirst?.();
      nodesIn += nodes.length;
      blocksIn = to;
      if (!lexed) parts.onProgress?.(0.5 + 0.5 * (blocksIn / Math.max(1, final)));
      if (last) return;
      yield;
    }
    if (replaced) {
      replaced.setMeta('addToHistory', false).setMeta('preventUpdate', true);
      if (!ended) moreToCome(replaced, whole(Math.max(estimate, nodesIn)));
      editor.view.dispatch(letThrough(replaced));
    }
  };
  // Building the blocks is the first half of the load, putting them in the second; arriving in
  // parts, they go in as they are built.
  const progress = parts.onProgress && (lexed ? parts.onProgress : (share: number) => parts.onProgress?.(0.5 * share));
  const read = yield* reading(editor, text, { lexed, route, progress, arrive });
  const { blocks } = read;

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

/** A text's lexing handed over a part at a time. */
interface LexedText {
  source: string;
  parts: LexedParts;
}

/** What of a text read so far may go into the editor. */
interface Arrival {
  blocks: Block[];
  /** The blocks before this one are final (their nodes may still change: see `changed`). */
  final: number;
  /** Final blocks whose nodes were made again since the last arrival (a link defined later). */
  changed: Set<Block>;
  ended: boolean;
  /** About how many blocks the whole will have. */
  estimate: number;
}

/** Puts the `changed` blocks' new nodes in place of those they had; `blocks` are those in the editor, in order. */
function replaceChanged(tr: Transaction, blocks: Block[], changed: Set<Block>): void {
  const doc = tr.doc;
  let index = 0;
  let pos = 0;
  const replacements: [number, number, ProseMirrorNode[]][] = [];
  for (const block of blocks) {
    const was = (block as Block & { was?: ProseMirrorNode[] }).was;
    const count = was ? was.length : block.nodes.length;
    if (changed.has(block) && was) {
      let end = pos;
      for (let k = 0; k < count && index + k < doc.childCount; k++) end += doc.child(index + k).nodeSize;
      replacements.push([pos, end, block.nodes]);
      delete (block as Block & { was?: ProseMirrorNode[] }).was;
      pos = end;
      index += count;
      if (replacements.length === changed.size) break;
      continue;
    }
    for (let k = 0; k < count && index < doc.childCount; k++) pos += doc.child(index++).nodeSize;
  }
  for (let i = replacements.length - 1; i >= 0; i--) {
    const [from, to, nodes] = replacements[i];
    tr.replaceWith(from, to, nodes);
  }
  changed.clear();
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
  /** The text's tokens, lexed already or arriving a part at a time. */
  lexed?: { source: string; tokens: TokensList } | LexedText | null;
  route?: OpenRoute;
  /**
   * Takes the blocks that are final so far, as they become final; the reading goes on when it
   * returns. Only while lexed parts arrive; else once, with every block.
   */
  arrive?: (arrival: Arrival) => Generator<void, void>;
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
}

/** Reads a file's text into blocks and their nodes, yielding wherever it may stop for a while. */
export function* reading(editor: Editor, text: string, options: ReadOptions = {}): Generator<Promise<unknown> | void, ReadText> {
  const { lexed = null, route = 'nodes', arrive, kept, progress, links: linksElsewhere } = options;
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
  const stream = lexed && 'parts' in lexed && lexed.source === source ? lexed.parts : null;
  let tokens: Token[] & { links?: TokensList['links'] };
  if (stream) tokens = Object.assign([], { links: {} });
  else tokens = lexed && 'tokens' in lexed && lexed.source === source ? lexed.tokens : yield* lexing(source, linksElsewhere);
  const links = tokens.links ?? {};
  let ended = !stream;
  const style = new DialectReader();
  const htmls: (string | undefined)[] = [];
  /** The Markdown of each block read through its HTML. */
  const raws: (string | undefined)[] = [];
  /** The block each top-level token became, for the tokens a later definition changes. */
  const blockOf = new Map<number, number>();
  const changed = new Set<Block>();
  // Blocks before `final` are read and their HTML parsed; those before `arrivedTo` are in the editor.
  let final = 0;
  let arrivedTo = 0;

  /** The next part of the lexing: its tokens at the end, its revisions in place. */
  function* nextPart(): Generator<Promise<unknown>, void> {
    let part: LexedPart | null = null;
    yield stream!.next().then((value) => (part = value));
    const got = part as LexedPart | null;
    if (!got) {
      ended = true;
      return;
    }
    Object.assign(links, got.links);
    for (const token of got.tokens) tokens.push(token);
    for (const { index, token } of got.revised) {
      tokens[index] = token;
      const i = blockOf.get(index);
      if (i !== undefined) reread(i, token);
    }
  }

  /** A block whose token changed: its nodes made again (or its HTML, if not parsed yet). */
  function reread(i: number, token: Token): void {
    const block = blocks[i];
    const nodes = route === 'nodes' ? blockToNodes(schema, token) : undefined;
    if (nodes) {
      htmls[i] = undefined;
      raws[i] = undefined;
    } else if (i >= final) {
      // Not parsed yet: its HTML is, with the rest of its stretch, instead of the nodes it had.
      htmls[i] = renderBlock(token, tokens);
      raws[i] = token.raw;
      block.nodes = [];
      return;
    }
    if (i < arrivedTo) (block as Block & { was?: ProseMirrorNode[] }).was ??= block.nodes;
    block.nodes = nodes ?? readAlone(token);
    if (i < arrivedTo) changed.add(block);
  }

  function readAlone(token: Token): ProseMirrorNode[] {
    const one: Block[] = [{ text: '', nodes: [] }];
    const steps = parseBlocks(schema, editor.options.parseOptions, [renderBlock(token, tokens)], [token.raw], one);
    while (!steps.next().done);
    return one[0].nodes;
  }

  /**
   * Parses the HTML of the blocks read since the last final one, which makes them final. A
   * stretch stands on its own: a block whose HTML leaves an element open is kept as written.
   */
  function* settle(to: number): Generator<void, void> {
    for (let i = final; i < to; i++) blocks[i].text = text.slice(toOriginal(spans[i][0]), toOriginal(spans[i][1]));
    yield* parseBlocks(schema, editor.options.parseOptions, htmls.slice(final, to), raws.slice(final, to), blocks.slice(final, to));
    for (let i = final; i < to; i++) htmls[i] = raws[i] = undefined;
    final = to;
  }

  /** Hands over the blocks read so far that are final: all but the last, whose text may grow. */
  function* handOver(): Generator<void, void> {
    if (!arrive) return;
    const to = ended ? blocks.length : blocks.length - 1;
    if (to > final) yield* settle(to);
    // The blocks to come as many per character as so far: a view that draws long documents
    // differently draws the first parts the way it will draw the whole.
    const estimate = ended ? blocks.length : Math.ceil((blocks.length * source.length) / Math.max(1, read));
    yield* arrive({ blocks, final, changed, ended: ended && final === blocks.length, estimate });
    arrivedTo = final;
  }

  let pos = 0;
  let read = 0;
  let t = 0;
  let sinceHandOver = 0;
  for (; ; t++) {
    while (t >= tokens.length && !ended) {
      if (arrive && blocks.length > 0) yield* handOver();
      yield* nextPart();
    }
    if (t >= tokens.length) break;
    const token = tokens[t];
    let at = source.startsWith(token.raw, pos) ? pos : source.indexOf(token.raw, pos);
    if (at < 0) at = pos; // cannot place it: keep the text flowing in order
    if (at > pos && spans.length > 0) spans[spans.length - 1][1] = offset + at; // text the lexer skipped
    const end = Math.min(source.length, Math.max(at, pos) + token.raw.length);
    read = end;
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
      if (stream) blockOf.set(t, blocks.length - 1);
      sinceHandOver++;
    }
    pos = end;
    // The first screenful as soon as it is read, then every so many blocks.
    if (stream && arrive && sinceHandOver >= (arrivedTo === 0 ? FIRST_PART_NODES : NODES_PER_STEP)) {
      sinceHandOver = 0;
      yield* handOver();
    }
    if (t % 64 === 63) {
      progress?.(stream ? read / Math.max(1, source.length) : t / tokens.length);
      yield;
    }
  }
  if (spans.length === 0) addBlock(offset, norm.length, { nodes: [] });
  else spans[spans.length - 1][1] = norm.length;

  if (stream) {
    ended = true;
    yield* handOver();
    if (final < blocks.length) throw new Error('blocks left unread at the end of the text');
    progress?.(1);
  } else {
    blocks.forEach((block, i) => {
      block.text = text.slice(toOriginal(spans[i][0]), toOriginal(spans[i][1]));
    });
    yield* parseBlocks(schema, editor.options.parseOptions, htmls, raws, blocks);
    if (arrive) yield* arrive({ blocks, final: blocks.length, changed, ended: true, estimate: blocks.length });
  }
  return { blocks, links, style };
}

/**
 * Puts `nodes` into the editor: in place of everything at `from` 0, else after what is there.
 * `whole` tells a part that more of the document follows.
 */
function insertPart(editor: Editor, nodes: ProseMirrorNode[], from: number, whole?: WholeDocument, tr = editor.state.tr): void {
  const { schema } = editor;
  const content = schema.topNodeType.createAndFill(null, Fragment.fromArray(nodes))?.content ?? Fragment.empty;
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

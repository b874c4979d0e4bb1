import { Extension } from '@tiptap/core';
import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView, type NodeView } from '@tiptap/pm/view';
import { blockOffsets, sameIndices } from './block-index';
import { wholeToCome } from '../markdown/arriving';
import { DRAWN_VIEW_MIN_BLOCKS, DRAWN_VIEW_MIN_SIZE, drawnViewKey } from './drawn-state';
import { footnoteMarkView, selectWordOnContextMenu } from './spelling-word';

const OFF = { spellcheck: 'false' };

// Link text that is the address itself: "https://…", "www.…", "mailto:…".
const ADDRESS = /^(?:[a-z][a-z0-9+.-]*:|www\.)\S*$/i;

/** Whether the spell checker should skip this text: code, wiki links and written-out addresses. */
function isExempt(text: PMNode): boolean {
  return text.marks.some((mark) => {
    const name = mark.type.name;
    if (name === 'code' || name === 'wikilink') return true;
    return name === 'link' && ADDRESS.test(text.text ?? '');
  });
}

/** The decorations that switch spelling off inside `node`, which starts at `pos`. */
function scan(node: PMNode, pos: number, into: Decoration[]): void {
  // Code blocks (front matter included: it is shown as one) get theirs from codeBlockView.
  if (node.type.name === 'codeBlock') return;
  if (node.isTextblock) {
    node.forEach((child, offset) => {
      if (child.isText && isExempt(child)) into.push(Decoration.inline(pos + 1 + offset, pos + 1 + offset + child.nodeSize, OFF));
    });
    return;
  }
  node.forEach((child, offset) => scan(child, pos + 1 + offset, into));
}

/**
 * Code blocks drawn as usual with spelling off on the block itself. Not a node decoration:
 * those of top-level blocks sit in one list that the view walks for every top-level block
 * on each redraw, which in a long file with many code blocks took longer than the redraw.
 */
function codeBlockView(initial: PMNode, view: EditorView): NodeView {
  let node = initial;
  const { dom, contentDOM } = DOMSerializer.renderSpec(view.dom.ownerDocument, node.type.spec.toDOM!(node));
  (dom as HTMLElement).setAttribute('spellcheck', 'false');
  return {
    dom,
    contentDOM,
    update(next) {
      if (!next.sameMarkup(node)) return false;
      node = next;
      return true;
    },
  };
}

function scanDocument(doc: PMNode): DecorationSet {
  const decorations: Decoration[] = [];
  doc.forEach((child, offset) => scan(child, offset, decorations));
  return DecorationSet.create(doc, decorations);
}

/** The span of the new document that the transaction's steps touched, or null when unknown. */
function touched(tr: Transaction): [number, number] | null {
  let from = Number.POSITIVE_INFINITY;
  let to = Number.NEGATIVE_INFINITY;
  for (let i = 0; i < tr.steps.length; i += 1) {
    const step = tr.steps[i] as unknown as { from?: number; to?: number; pos?: number };
    const start = step.from ?? step.pos;
    const end = step.to ?? step.pos;
    if (start === undefined || end === undefined) return null;
    const after = tr.mapping.slice(i);
    from = Math.min(from, after.map(start, -1));
    to = Math.max(to, after.map(end, 1));
  }
  return from <= to ? [from, to] : null;
}

function update(tr: Transaction, set: DecorationSet): DecorationSet {
  if (!tr.docChanged) return set;
  const range = touched(tr);
  const doc = tr.doc;
  if (!range) return scanDocument(doc);
  // Scan again the top-level blocks around the change; keep the rest, mapped.
  const size = doc.content.size;
  const first = doc.resolve(Math.max(0, Math.min(range[0], size))).index(0);
  const last = doc.resolve(Math.max(0, Math.min(range[1], size))).index(0);
  let start = 0;
  for (let i = 0; i < first; i += 1) start += doc.child(i).nodeSize;
  let end = start;
  const fresh: Decoration[] = [];
  for (let i = first; i <= last && i < doc.childCount; i += 1) {
    const child = doc.child(i);
    scan(child, end, fresh);
    end += child.nodeSize;
  }
  const mapped = set.map(tr.mapping, doc);
  // find() also returns decorations that only touch the span: the neighbours' stay.
  const stale = mapped.find(start, end).filter((decoration) => decoration.from >= start && decoration.to <= end);
  return mapped.remove(stale).add(doc, fresh);
}

// While a long document is drawn only near the view, the view gets the exemptions of the drawn
// blocks alone: it looks up each top-level block's decorations by scanning the list of decorated
// blocks, so a list over the whole document made every redraw cost blocks × that list. That
// smaller set is built from the drawn blocks when they change and otherwise follows the edits.
// The set over the whole document is then not kept at all: adding a part's decorations to it
// walked every block already in for each of them, so each part of a long file arriving cost
// more than the one before. It is scanned again once the document is short.
interface Shown {
  drawn: readonly number[];
  set: DecorationSet;
}

interface Exemptions {
  /** Over the whole document; null while it is long (scanned when wanted). */
  all: DecorationSet | null;
  shown: Shown | null;
}

// Sets built for a state, carried into the next one.
const builtFor = new WeakMap<Exemptions, Shown>();
const scannedFor = new WeakMap<Exemptions, DecorationSet>();

// Edits touching at most this many top-level blocks follow into the shown set; more (a part of a
// document arriving, a paste of many blocks) build it again from the drawn blocks.
const FOLLOWED_BLOCKS = 8;

function buildShown(doc: PMNode, drawn: readonly number[]): Shown {
  const offsets = blockOffsets(doc);
  const found: Decoration[] = [];
  for (const i of drawn) if (i < doc.childCount) scan(doc.child(i), offsets[i], found);
  return { drawn, set: DecorationSet.create(doc, found) };
}

function touchedBlocks(tr: Transaction): number {
  const range = touched(tr);
  if (!range) return Number.POSITIVE_INFINITY;
  const size = tr.doc.content.size;
  const at = (pos: number) => tr.doc.resolve(Math.max(0, Math.min(pos, size))).index(0);
  return at(range[1]) - at(range[0]) + 1;
}

function isLong(tr: Transaction): boolean {
  const doc = tr.doc;
  return wholeToCome(tr) !== undefined || doc.childCount >= DRAWN_VIEW_MIN_BLOCKS || doc.content.size >= DRAWN_VIEW_MIN_SIZE;
}

function apply(tr: Transaction, value: Exemptions): Exemptions {
  if (!tr.docChanged) return value;
  const shown = builtFor.get(value) ?? value.shown;
  const all = value.all ?? scannedFor.get(value) ?? null;
  const few = touchedBlocks(tr) <= FOLLOWED_BLOCKS;
  return {
    all: isLong(tr) ? null : all && few ? update(tr, all) : null,
    shown: shown && few ? { drawn: shown.drawn, set: update(tr, shown.set) } : null,
  };
}

function shownExemptions(state: EditorState, value: Exemptions): DecorationSet {
  const drawnView = drawnViewKey.getState(state);
  if (!drawnView?.active) {
    let all = value.all ?? scannedFor.get(value);
    if (!all) {
      all = scanDocument(state.doc);
      scannedFor.set(value, all);
    }
    return all;
  }
  let shown = builtFor.get(value) ?? value.shown;
  if (!shown || !sameIndices(shown.drawn, drawnView.drawn)) {
    shown = buildShown(state.doc, drawnView.drawn);
    builtFor.set(value, shown);
  }
  return shown.set;
}

/**
 * Keeps the browser's spell checker out of text that is not prose: code, code blocks
 * and front matter, wiki links, addresses written out as link text and footnote labels.
 * Decorations and views, so the document's HTML stays as it is. A right click selects the
 * word under it, for the spelling menu's Learn and Ignore.
 */
export const NoSpellcheck = Extension.create({
  name: 'noSpellcheck',
  addProseMirrorPlugins() {
    const key = new PluginKey<Exemptions>('noSpellcheck');
    return [
      new Plugin<Exemptions>({
        key,
        state: { init: () => ({ all: null, shown: null }), apply },
        props: {
          decorations: (state) => shownExemptions(state, key.getState(state)!),
          nodeViews: { codeBlock: codeBlockView, footnoteReference: footnoteMarkView },
        },
      }),
      selectWordOnContextMenu(),
    ];
  },
});

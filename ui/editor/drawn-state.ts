import type { Node as PMNode } from '@tiptap/pm/model';
import { PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { wholeToCome } from '../markdown/arriving';
import { blockIndexAt, blockIndexOf, blockOffsets, sameIndices } from './block-index';

// Which top-level blocks of a long document are drawn: the plugin state, kept from one
// transaction to the next without the view.

/** From this many top-level blocks, or this document size, only the blocks near the view are drawn. */
export const DRAWN_VIEW_MIN_BLOCKS = 1500;
export const DRAWN_VIEW_MIN_SIZE = 500_000;
// Below this share of the limits a document that was long goes back to being drawn whole.
const LEAVE_SHARE = 0.8;

// Blocks drawn on each side of the selection's ends, so the caret always has drawn blocks to
// move into.
const NEIGHBOURS = 2;
// The stretch around the view before it is measured (a new document) and at most.
const FIRST_BLOCKS = 60;
const MAX_NEAR_BLOCKS = 600;

export interface DrawnState {
  active: boolean;
  /** The stretch of the document kept drawn around the viewport, and its first and last block. */
  near: { from: number; to: number };
  nearBlocks: [number, number];
  /** Indices of the drawn top-level blocks, ascending. */
  drawn: number[];
  decorations: DecorationSet;
  /** Changes when blocks already in the view must be built again (the document crossed the size line). */
  rebuild: number;
  /** A long document is arriving in parts: drawn as long from its first part. */
  arriving: boolean;
}

export interface NearMeta {
  from: number;
  to: number;
}

export const drawnViewKey = new PluginKey<DrawnState>('drawnView');

const DRAWN = { drawn: true };
export const INACTIVE: DrawnState = {
  active: false,
  near: { from: 0, to: 0 },
  nearBlocks: [0, 0],
  drawn: [],
  decorations: DecorationSet.empty,
  rebuild: 0,
  arriving: false,
};

function isLong(doc: PMNode, wasLong: boolean): boolean {
  const share = wasLong ? LEAVE_SHARE : 1;
  return doc.childCount >= DRAWN_VIEW_MIN_BLOCKS * share || doc.content.size >= DRAWN_VIEW_MIN_SIZE * share;
}

function drawnIndices(count: number, [first, last]: [number, number], state: EditorState): number[] {
  if (count === 0) return [];
  const set = new Set<number>();
  for (let i = first; i <= Math.min(last, first + MAX_NEAR_BLOCKS - 1, count - 1); i += 1) set.add(i);
  for (const $pos of [state.selection.$anchor, state.selection.$head]) {
    const at = blockIndexOf($pos, count);
    for (let i = Math.max(0, at - NEIGHBOURS); i <= Math.min(count - 1, at + NEIGHBOURS); i += 1) set.add(i);
  }
  return [...set].sort((a, b) => a - b);
}

function decorationsFor(doc: PMNode, drawn: number[]): DecorationSet {
  const offsets = blockOffsets(doc);
  return DecorationSet.create(
    doc,
    drawn.map((i) => Decoration.node(offsets[i], offsets[i + 1], {}, DRAWN)),
  );
}

/** Every replaced range lies inside one top-level block, so the blocks' marks map onto the same blocks. */
function editsInsideBlocks(tr: Transaction): boolean {
  return tr.steps.every((step, i) => {
    const doc = tr.docs[i];
    let inside = true;
    step.getMap().forEach((from, to) => {
      if (!inside) return;
      const $from = doc.resolve(from);
      if ($from.depth < 1 || to > $from.end(1)) inside = false;
    });
    return inside;
  });
}

/** True when a top-level block of `after` is also one of `before` (its view may be kept). */
function sharesBlocks(before: PMNode, after: PMNode): boolean {
  const old = new Set<PMNode>();
  before.forEach((node) => old.add(node));
  let shared = false;
  after.forEach((node) => {
    if (old.has(node)) shared = true;
  });
  return shared;
}

export function applyDrawn(tr: Transaction, prev: DrawnState, oldState: EditorState, state: EditorState): DrawnState {
  const doc = state.doc;
  // Until the next change of the document, which is the next part or the end of the arrival.
  let arriving = prev.arriving;
  if (tr.docChanged) {
    const whole = wholeToCome(tr);
    arriving = !!whole && (whole.blocks >= DRAWN_VIEW_MIN_BLOCKS || whole.characters >= DRAWN_VIEW_MIN_SIZE);
  }
  const active = arriving || isLong(doc, prev.active);
  const rebuild = active !== prev.active && sharesBlocks(oldState.doc, doc) ? prev.rebuild + 1 : prev.rebuild;
  if (!active) return rebuild === prev.rebuild && !prev.active ? prev : { ...INACTIVE, rebuild };
  const meta = tr.getMeta(drawnViewKey) as NearMeta | undefined;
  const structure = tr.docChanged && !editsInsideBlocks(tr);
  let near = prev.near;
  let nearBlocks = prev.nearBlocks;
  if (meta || structure || !prev.active) {
    // Positions to block indices: only when the stretch moves or blocks come and go.
    if (meta) near = meta;
    else if (!prev.active) near = { from: 0, to: blockOffsets(doc)[Math.min(doc.childCount, FIRST_BLOCKS)] };
    else near = { from: tr.mapping.map(near.from, -1), to: tr.mapping.map(near.to, 1) };
    const first = blockIndexAt(doc, near.from);
    let last = blockIndexAt(doc, Math.max(near.from, near.to - 1));
    // A stretch that swallowed a whole new document stays short until it is measured.
    if (!meta && last - first >= MAX_NEAR_BLOCKS) {
      last = Math.min(doc.childCount, first + FIRST_BLOCKS) - 1;
      near = { from: blockOffsets(doc)[first], to: blockOffsets(doc)[last + 1] };
    }
    nearBlocks = [first, last];
  } else if (tr.docChanged) {
    // Edits inside blocks: the same blocks, at shifted positions.
    near = { from: tr.mapping.map(near.from, -1), to: tr.mapping.map(near.to, 1) };
  }
  const drawn = drawnIndices(doc.childCount, nearBlocks, state);
  let decorations: DecorationSet;
  if (prev.active && !structure && sameIndices(drawn, prev.drawn)) {
    decorations = tr.docChanged ? prev.decorations.map(tr.mapping, doc) : prev.decorations;
  } else {
    decorations = decorationsFor(doc, drawn);
  }
  return { active, near, nearBlocks, drawn, decorations, rebuild, arriving };
}

export function isDrawn(decorations: readonly Decoration[]): boolean {
  for (const decoration of decorations) if (decoration.spec === DRAWN) return true;
  return false;
}

/** Indices of the top-level blocks drawn now; empty while the whole document is drawn. */
export function drawnBlocks(state: EditorState): number[] {
  return drawnViewKey.getState(state)?.drawn ?? [];
}

import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import type { Lowlight } from './grammars';
import { shownRange } from './shown-range';

/** A coloured stretch of a code block's text, relative to the block's content. */
interface Span {
  from: number;
  to: number;
  className: string;
}

interface HighlightState {
  decorations: DecorationSet;
  /** Positions of code blocks still waiting for their colours, in document order. */
  pending: number[];
}

interface Coloured {
  pos: number;
  node: ProseMirrorNode;
  spans: Span[];
}

/** Colours worked out between frames, and every pending position they settle. */
interface LaterColours {
  coloured: Coloured[];
  settled: number[];
}

export const codeHighlightKey = new PluginKey<HighlightState>('codeHighlight');

/** How long one piece of colouring may hold the page, in milliseconds. */
const SLICE_MS = 12;
/** Code blocks coloured ahead of the view on either side, for short scrolls. */
const NEIGHBOURS = 3;

/**
 * Colours code blocks with lowlight. The blocks a change touches are coloured at
 * once while they fit in a short time slice; the rest (most of a newly opened
 * document) are coloured when they come into view, so opening a file with
 * thousands of code blocks waits for none of them, and colouring blocks nobody
 * looks at never takes the page's time. Colours are kept per block, so an
 * unchanged block is never highlighted twice.
 */
export function codeHighlight(options: {
  nodeName: string;
  /** The grammars, or how to load them: until they are here, every code block waits. */
  lowlight: Lowlight | (() => Promise<Lowlight>);
  defaultLanguage: string | null;
}): Plugin<HighlightState> {
  const { nodeName, defaultLanguage } = options;
  let lowlight = typeof options.lowlight === 'function' ? null : options.lowlight;
  const load = typeof options.lowlight === 'function' ? options.lowlight : null;
  // Identical blocks share their colours; the node objects of unchanged blocks survive edits.
  const cache = new WeakMap<ProseMirrorNode, Span[]>();

  const spansOf = (node: ProseMirrorNode): Span[] => {
    let spans = cache.get(node);
    if (!spans) {
      spans = highlight(lowlight!, node, defaultLanguage);
      cache.set(node, spans);
    }
    return spans;
  };

  const isCode = (node: ProseMirrorNode | null | undefined): node is ProseMirrorNode => node?.type.name === nodeName;

  /** Colours the given blocks while time allows; returns the ones left over. */
  const colourWithin = (doc: ProseMirrorNode, positions: number[], deadline: number, done: Coloured[]): number[] => {
    if (!lowlight) return positions;
    let i = 0;
    for (; i < positions.length; i++) {
      const node = doc.nodeAt(positions[i]);
      if (!isCode(node)) continue;
      if (!cache.has(node) && performance.now() > deadline) break;
      done.push({ pos: positions[i], node, spans: spansOf(node) });
    }
    return positions.slice(i);
  };

  const withColours = (set: DecorationSet, doc: ProseMirrorNode, coloured: Coloured[]): DecorationSet => {
    const added: Decoration[] = [];
    for (const { pos, spans } of coloured) {
      for (const span of spans) added.push(Decoration.inline(pos + 1 + span.from, pos + 1 + span.to, { class: span.className }));
    }
    return added.length > 0 ? set.add(doc, added) : set;
  };

  return new Plugin<HighlightState>({
    key: codeHighlightKey,
    state: {
      init(_config, state) {
        const blocks = codeBlocksIn(state.doc, isCode);
        const done: Coloured[] = [];
        const pending = colourWithin(state.doc, blocks, performance.now() + SLICE_MS, done);
        return { decorations: withColours(DecorationSet.empty, state.doc, done), pending };
      },
      apply(tr, value, _oldState, newState) {
        const doc = newState.doc;
        let { decorations, pending } = value;
        const later = tr.getMeta(codeHighlightKey) as LaterColours | undefined;

        if (tr.docChanged) {
          decorations = decorations.map(tr.mapping, doc);
          pending = mapPositions(pending, tr);
          // Every text block the change touched loses its old colours (it may no
          // longer be code); code blocks among them get fresh ones.
          const stale: Decoration[] = [];
          const touched: number[] = [];
          for (const [from, to] of changedRanges(tr)) {
            doc.nodesBetween(from, Math.min(doc.content.size, Math.max(to, from + 1)), (node, pos) => {
              if (!node.isTextblock) return true;
              for (const old of decorations.find(pos + 1, pos + node.nodeSize - 1)) stale.push(old);
              if (isCode(node)) touched.push(pos);
              return false;
            });
          }
          if (stale.length > 0) decorations = decorations.remove(stale);
          const fresh = [...new Set(touched)].sort((a, b) => a - b);
          const done: Coloured[] = [];
          const left = colourWithin(doc, fresh, performance.now() + SLICE_MS, done);
          decorations = withColours(decorations, doc, done);
          if (left.length > 0) pending = mergeSorted(pending, left);
        }

        if (later) {
          // Kept only where the same block still stands and has no colours yet.
          const still = later.coloured.filter(
            (c) => doc.nodeAt(c.pos) === c.node && decorations.find(c.pos + 1, c.pos + c.node.nodeSize - 1).length === 0,
          );
          decorations = withColours(decorations, doc, still);
          const settled = new Set(later.settled);
          pending = pending.filter((pos) => !settled.has(pos));
        }

        return decorations === value.decorations && pending === value.pending ? value : { decorations, pending };
      },
    },
    props: {
      decorations(state) {
        return codeHighlightKey.getState(state)?.decorations;
      },
    },
    view(view) {
      let waiting = false;
      let known = 0; // pending blocks already offered to the view
      let loading = false;
      const work = () => {
        waiting = false;
        if (view.isDestroyed) return;
        const { pending } = codeHighlightKey.getState(view.state)!;
        known = pending.length;
        if (pending.length === 0) return;
        if (!lowlight) {
          if (!loading && load) {
            loading = true;
            load().then(
              (loaded) => {
                lowlight = loaded;
                schedule();
              },
              // Without grammars code stays uncoloured; the document is untouched.
              (error) => console.error('Tessel: code colours could not be loaded', error),
            );
          }
          return;
        }
        const range = shownRange(view);
        // Without layout (a hidden or headless editor) everything is coloured, a slice at a time.
        const targets = range ? around(pending, range, NEIGHBOURS) : pending;
        if (targets.length === 0) return;
        const done: Coloured[] = [];
        const left = colourWithin(view.state.doc, targets, performance.now() + SLICE_MS, done);
        const later: LaterColours = { coloured: done, settled: targets.slice(0, targets.length - left.length) };
        view.dispatch(view.state.tr.setMeta(codeHighlightKey, later).setMeta('addToHistory', false));
        if (left.length > 0) schedule();
      };
      // After the next frame is painted, when reading positions from the layout costs nothing.
      const schedule = () => {
        if (waiting || view.isDestroyed || codeHighlightKey.getState(view.state)!.pending.length === 0) return;
        waiting = true;
        nextFrame(() => setTimeout(work, 0));
      };
      const onScroll = () => schedule();
      document.addEventListener('scroll', onScroll, { capture: true, passive: true });
      schedule();
      return {
        // Only a change that left new blocks waiting needs a look; scrolling brings the rest.
        update() {
          if (codeHighlightKey.getState(view.state)!.pending.length > known) schedule();
          else known = codeHighlightKey.getState(view.state)!.pending.length;
        },
        destroy() {
          document.removeEventListener('scroll', onScroll, { capture: true });
        },
      };
    },
  });
}

function nextFrame(callback: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(callback);
  else setTimeout(callback, 16);
}

/** The colours lowlight gives a code block's text: by its language when known, else by guessing. */
function highlight(lowlight: Lowlight, node: ProseMirrorNode, defaultLanguage: string | null): Span[] {
  const text = node.textContent;
  if (text.length === 0) return [];
  const language = (node.attrs.language as string | null) || defaultLanguage;
  const tree = language && lowlight.registered(language) ? lowlight.highlight(language, text) : lowlight.highlightAuto(text);
  const spans: Span[] = [];
  let at = 0;
  const walk = (nodes: readonly unknown[], classes: string[]) => {
    for (const child of nodes as { type: string; value?: string; children?: unknown[]; properties?: { className?: string[] } }[]) {
      if (child.type === 'text') {
        const to = at + child.value!.length;
        if (classes.length > 0) spans.push({ from: at, to, className: classes.join(' ') });
        at = to;
      } else if (child.children) {
        walk(child.children, [...classes, ...(child.properties?.className ?? [])]);
      }
    }
  };
  walk(tree.children, []);
  return spans;
}

/** The sorted positions within the range, with a few more on either side. */
function around(positions: number[], [from, to]: [number, number], extra: number): number[] {
  let first = 0;
  while (first < positions.length && positions[first] < from) first++;
  let last = first;
  while (last < positions.length && positions[last] <= to) last++;
  return positions.slice(Math.max(0, first - extra), Math.min(positions.length, last + extra));
}

function codeBlocksIn(doc: ProseMirrorNode, isCode: (node: ProseMirrorNode) => boolean): number[] {
  const found: number[] = [];
  doc.descendants((node, pos) => {
    if (isCode(node)) found.push(pos);
    return !node.isTextblock;
  });
  return found;
}

/** The stretches of the new document that the transaction wrote. */
function changedRanges(tr: Transaction): [number, number][] {
  const ranges: [number, number][] = [];
  tr.mapping.maps.forEach((map, i) => {
    const after = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      ranges.push([after.map(newStart, -1), after.map(newEnd, 1)]);
    });
  });
  return ranges;
}

function mapPositions(positions: number[], tr: Transaction): number[] {
  const mapped: number[] = [];
  for (const pos of positions) {
    const result = tr.mapping.mapResult(pos, 1);
    if (!result.deleted) mapped.push(result.pos);
  }
  return mapped;
}

function mergeSorted(a: number[], b: number[]): number[] {
  return [...new Set([...a, ...b])].sort((x, y) => x - y);
}

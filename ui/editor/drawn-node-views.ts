import { DOMSerializer, type Node as PMNode, type NodeType } from '@tiptap/pm/model';
import type { Decoration, EditorView, NodeView, NodeViewConstructor } from '@tiptap/pm/view';
import { topLevelIndex } from './block-index';
import type { BlockHeights, TextMetrics } from './block-heights';
import { drawnViewKey, isDrawn } from './drawn-state';

// Node views: each top-level block type is drawn by its own view (or its schema's toDOM) when
// marked, and as an empty box of its height when not.

export const PLACEHOLDER_CLASS = 'drawn-placeholder';

/** The view's measuring of its blocks, which the node views report to. */
export interface Measurer {
  metrics(): TextMetrics;
  heights: BlockHeights;
  observe(dom: HTMLElement, node: () => PMNode): void;
  unobserve(dom: HTMLElement): void;
}

function placeholderView(node: PMNode, view: EditorView, measurer: Measurer): NodeView {
  const dom = view.dom.ownerDocument.createElement('div');
  dom.className = PLACEHOLDER_CLASS;
  let current = node;
  const size = () => {
    dom.style.height = `${measurer.heights.of(current, measurer.metrics())}px`;
  };
  size();
  return {
    dom,
    update(next, decorations) {
      if (next.type !== current.type || isDrawn(decorations)) return false;
      if (next !== current) {
        current = next;
        size();
      }
      return true;
    },
    // The box holds no content: clicks and keys pass to the editor as on any other block.
    stopEvent: () => false,
    ignoreMutation: () => true,
  };
}

const FORWARDED = ['selectNode', 'deselectNode', 'setSelection', 'stopEvent', 'ignoreMutation', 'destroy'] as const;

function drawnBlockView(
  base: NodeViewConstructor | undefined,
  node: PMNode,
  view: EditorView,
  getPos: () => number | undefined,
  decorations: readonly Decoration[],
  innerDecorations: Parameters<NodeViewConstructor>[4],
  measurer: Measurer,
): NodeView {
  let current = node;
  const inner: NodeView =
    (base?.(node, view, getPos, decorations, innerDecorations) as NodeView | undefined) ??
    (DOMSerializer.renderSpec(view.dom.ownerDocument, node.type.spec.toDOM!(node), null) as NodeView);
  const dom = inner.dom as HTMLElement;
  const wrapper: NodeView = { dom, contentDOM: inner.contentDOM };
  for (const name of FORWARDED) {
    const method = inner[name] as ((...args: unknown[]) => unknown) | undefined;
    if (method) (wrapper as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => method.apply(inner, args);
  }
  measurer.observe(dom, () => current);
  wrapper.update = (next, outer, innerDeco) => {
    if (next.type !== current.type || !isDrawn(outer)) return false;
    let kept: boolean;
    if (inner.update) kept = inner.update(next, outer, innerDeco);
    else kept = (!!inner.contentDOM || next.isLeaf) && next.sameMarkup(current);
    if (kept) {
      measurer.heights.carry(current, next);
      current = next;
    }
    return kept;
  };
  wrapper.destroy = () => {
    measurer.unobserve(dom);
    inner.destroy?.();
  };
  return wrapper;
}

/** On each wrapping node view: the one it wraps (undefined: the schema's own rendering). */
const WRAPS = Symbol('wraps');
type Wrapper = NodeViewConstructor & { [WRAPS]?: NodeViewConstructor };

/**
 * The node views the view has, without our wrapping: the plugin's view is made anew
 * whenever the editor's plugins change (a plugin registered while a file opens), and
 * must not wrap its predecessor's wrappers.
 */
export function effectiveNodeViews(view: EditorView): Record<string, NodeViewConstructor> {
  const found: Record<string, NodeViewConstructor | undefined> = {};
  view.someProp('nodeViews', (views) => {
    for (const name of Object.keys(views)) {
      if (name in found) continue;
      const own = views[name];
      found[name] = WRAPS in own ? (own as Wrapper)[WRAPS] : own;
    }
  });
  const base: Record<string, NodeViewConstructor> = {};
  for (const [name, own] of Object.entries(found)) if (own) base[name] = own;
  return base;
}

function topLevelTypes(view: EditorView): NodeType[] {
  const schema = view.state.schema;
  const start = schema.topNodeType.contentMatch;
  return Object.values(schema.nodes).filter((type) => !type.isInline && !type.isText && start.matchType(type) !== null);
}

export function wrappedNodeViews(
  view: EditorView,
  base: Record<string, NodeViewConstructor>,
  measurer: Measurer,
): Record<string, NodeViewConstructor> {
  const views: Record<string, NodeViewConstructor> = { ...base };
  for (const type of topLevelTypes(view)) {
    const own = base[type.name];
    const wrapper: Wrapper = (node, nodeView, getPos, decorations, innerDecorations) => {
      const state = drawnViewKey.getState(nodeView.state);
      const pos = state?.active ? getPos() : undefined;
      if (pos === undefined || topLevelIndex(nodeView.state.doc, node, pos) < 0) {
        return own ? own(node, nodeView, getPos, decorations, innerDecorations) : (null as unknown as NodeView);
      }
      if (!isDrawn(decorations)) return placeholderView(node, nodeView, measurer);
      return drawnBlockView(own, node, nodeView, getPos, decorations, innerDecorations, measurer);
    };
    wrapper[WRAPS] = own;
    views[type.name] = wrapper;
  }
  return views;
}

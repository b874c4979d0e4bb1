import { Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { changedBlocks } from './changed-blocks';

/** GitHub's alert marker at the start of a quote's first paragraph. */
export const ALERT_MARKER = /^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]/i;

/** The kind of alert a quote is, or undefined for a plain quote. */
export function alertKind(quote: ProseMirrorNode): string | undefined {
  const first = quote.firstChild;
  if (!first || first.type.name !== 'paragraph') return undefined;
  return ALERT_MARKER.exec(first.textContent)?.[1].toLowerCase();
}

/** The alert decorations of the quotes between `from` and `to`. */
function alertsIn(doc: ProseMirrorNode, from: number, to: number): Decoration[] {
  const decorations: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) return false;
    if (node.type.name !== 'blockquote') return true;
    const kind = alertKind(node);
    if (kind) {
      const marker = ALERT_MARKER.exec(node.firstChild!.textContent)![0];
      decorations.push(Decoration.node(pos, pos + node.nodeSize, { class: `alert alert-${kind}` }));
      decorations.push(Decoration.inline(pos + 2, pos + 2 + marker.length, { class: 'alert-kind', 'data-kind': kind }));
    }
    return true;
  });
  return decorations;
}

/** Redone only in the blocks a transaction changed: typing in a long document stays cheap. */
function update(tr: Transaction, old: DecorationSet): DecorationSet {
  let set = old.map(tr.mapping, tr.doc);
  for (const [from, to] of changedBlocks(tr)) {
    set = set.remove(set.find(from, to)).add(tr.doc, alertsIn(tr.doc, from, to));
  }
  return set;
}

const key = new PluginKey<DecorationSet>('alerts');

/**
 * A quote that begins with `[!NOTE]`, `[!TIP]`, `[!IMPORTANT]`, `[!WARNING]` or
 * `[!CAUTION]` is shown as that kind of alert. The marker stays text, so it is
 * written back exactly as it was typed.
 */
export const Alerts = Extension.create({
  name: 'alerts',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key,
        state: {
          init: (_config, state) => DecorationSet.create(state.doc, alertsIn(state.doc, 0, state.doc.content.size)),
          apply: (tr, old) => (tr.docChanged ? update(tr, old) : old),
        },
        props: {
          decorations: (state) => key.getState(state),
        },
      }),
    ];
  },
});

import { Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { changedBlocks } from './changed-blocks';

/** GitHub's alert marker at the start of a quote's first paragraph. */
export const ALERT_MARKER = /^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]/i;

/** The marker and the space after it, typed or pasted at the start of a plain quote. */
const TYPED_MARKER = /^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\](?: |$)/i;

/**
 * A quote given `[!NOTE]`, `[!TIP]`, `[!IMPORTANT]`, `[!WARNING]` or `[!CAUTION]` at
 * the start of its first line becomes that alert: the marker turns into the alert's
 * kind, written back on a line of its own.
 */
export const Alerts = Extension.create({
  name: 'alerts',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('alerts'),
        appendTransaction: (transactions, _old, state) => {
          const alert = state.schema.nodes.alert;
          // A file as it arrives is not typed: its quotes stay as the file wrote them.
          if (!alert || !transactions.some((tr) => tr.docChanged) || transactions.some((tr) => tr.getMeta('preventUpdate'))) return null;
          const found: { pos: number; node: ProseMirrorNode; kind: string; length: number }[] = [];
          for (const tr of transactions) {
            if (!tr.docChanged) continue;
            for (const [from, to] of changedBlocks(tr)) {
              state.doc.nodesBetween(Math.min(from, state.doc.content.size), Math.min(to, state.doc.content.size), (node, pos) => {
                if (node.isTextblock) return false;
                if (node.type.name !== 'blockquote') return true;
                const first = node.firstChild;
                const m = first?.type.name === 'paragraph' ? TYPED_MARKER.exec(first.textContent) : null;
                if (m && !found.some((f) => f.pos === pos)) found.push({ pos, node, kind: m[1], length: m[0].length });
                return true;
              });
            }
          }
          if (found.length === 0) return null;
          const tr = state.tr;
          // From the end, so earlier positions stay put.
          for (const { pos, node, kind, length } of found.sort((a, b) => b.pos - a.pos)) {
            const first = node.firstChild!;
            const rest = first.content.cut(length);
            const content = rest.size > 0 ? [first.copy(rest)] : [];
            node.forEach((child, _offset, i) => i > 0 && content.push(child));
            const made = alert.createAndFill({ kind }, content);
            if (made) tr.replaceWith(tr.mapping.map(pos), tr.mapping.map(pos + node.nodeSize), made);
          }
          return tr.docChanged ? tr : null;
        },
      }),
    ];
  },
});

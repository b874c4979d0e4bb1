import { isNodeEmpty } from '@tiptap/core';
import Placeholder from '@tiptap/extension-placeholder';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/**
 * The empty-block hint, marking only the top-level block at the cursor. It looks
 * at that block and its neighbour instead of walking the whole document on every
 * update, which a long document would feel on every key press.
 */
export const CursorPlaceholder = Placeholder.extend({
  addProseMirrorPlugins() {
    const { options, editor } = this;
    return [
      new Plugin({
        key: new PluginKey('placeholder'),
        props: {
          decorations: ({ doc, selection }) => {
            if (!editor.isEditable && options.showOnlyWhenEditable) return null;
            // The document is empty only if every block is: stop at the first that is not.
            let docEmpty = true;
            for (let i = 0; i < doc.childCount && docEmpty; i++) docEmpty = isNodeEmpty(doc.child(i));
            const classes = docEmpty ? `${options.emptyNodeClass} ${options.emptyEditorClass}` : options.emptyNodeClass;
            const decorations: Decoration[] = [];
            // The top-level block holding the cursor, or the two it sits between, from the
            // selection's resolved position: looking them up by position counts through
            // every block before them.
            const $anchor = selection.$anchor;
            const candidates: { node: typeof doc; pos: number }[] = [];
            if ($anchor.depth > 0) candidates.push({ node: $anchor.node(1), pos: $anchor.before(1) });
            else {
              const { nodeBefore, nodeAfter } = $anchor;
              if (nodeBefore) candidates.push({ node: nodeBefore, pos: $anchor.pos - nodeBefore.nodeSize });
              if (nodeAfter) candidates.push({ node: nodeAfter, pos: $anchor.pos });
            }
            for (const { node, pos } of candidates) {
              if (node.isLeaf || !isNodeEmpty(node)) continue;
              const placeholder =
                typeof options.placeholder === 'function' ? options.placeholder({ editor, node, pos, hasAnchor: true }) : options.placeholder;
              decorations.push(Decoration.node(pos, pos + node.nodeSize, { class: classes, 'data-placeholder': placeholder }));
            }
            return DecorationSet.create(doc, decorations);
          },
        },
      }),
    ];
  },
});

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
            const { anchor } = selection;
            const classes = isNodeEmpty(doc) ? `${options.emptyNodeClass} ${options.emptyEditorClass}` : options.emptyNodeClass;
            const decorations: Decoration[] = [];
            // The blocks whose range holds the cursor: the one it is in, or the two
            // it sits between.
            const before = doc.childBefore(anchor);
            const after = doc.childAfter(anchor);
            const candidates = after.node && after.index !== before.index ? [before, after] : [before];
            for (const { node, offset: pos } of candidates) {
              if (!node || node.isLeaf || !isNodeEmpty(node)) continue;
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

import TableRow from '@tiptap/extension-table-row';
import { leadingInteger } from './parse-int';

/** Table row with a pixel `height`, set by the row resizer. */
export const SizedTableRow = TableRow.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      height: {
        default: null,
        parseHTML: (element) => leadingInteger(element.getAttribute('height') || element.style.height),
        renderHTML: (attributes) => (attributes.height ? { style: `height: ${attributes.height}px` } : {}),
      },
    };
  },

  addNodeView() {
    return ({ node }) => {
      const dom = document.createElement('tr');
      const show = (height: unknown) => {
        dom.style.height = typeof height === 'number' && height > 0 ? `${height}px` : '';
      };
      show(node.attrs.height);
      return {
        dom,
        contentDOM: dom,
        update: (updated) => {
          if (updated.type !== node.type) return false;
          show(updated.attrs.height);
          return true;
        },
        // The row resizer changes the height on screen while it drags and writes the
        // document once on release; the editor must not read the row back meanwhile.
        ignoreMutation: (mutation) =>
          mutation.type === 'attributes' && mutation.target === dom && mutation.attributeName === 'style',
      };
    };
  },
});

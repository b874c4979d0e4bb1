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
});

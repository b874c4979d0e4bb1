import TableCell from '@tiptap/extension-table-cell';
import TableHeader from '@tiptap/extension-table-header';

/** A column's alignment as a pipe table states it: "left", "center", "right" or none. */
const align = {
  default: null,
  parseHTML: (element: HTMLElement) => {
    const value = (element.getAttribute('align') || element.style.textAlign || '').toLowerCase();
    return value === 'left' || value === 'center' || value === 'right' ? value : null;
  },
  renderHTML: (attributes: Record<string, unknown>) => (attributes.align ? { align: attributes.align } : {}),
};

export const AlignedTableCell = TableCell.extend({
  addAttributes() {
    return { ...this.parent?.(), align };
  },
});

export const AlignedTableHeader = TableHeader.extend({
  addAttributes() {
    return { ...this.parent?.(), align };
  },
});

import type { Node as PMNode } from '@tiptap/pm/model';

export interface OutlineHeading {
  level: number;
  text: string;
  /** Position of the heading node. */
  pos: number;
  children: OutlineHeading[];
}

/** The document's headings in order, wherever they are (also in quotes and lists). */
export function headingsOf(doc: PMNode): Array<Omit<OutlineHeading, 'children'>> {
  const headings: Array<Omit<OutlineHeading, 'children'>> = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'heading') headings.push({ level: Number(node.attrs.level) || 1, text: node.textContent, pos });
    // Nothing inside a text block can be a heading.
    return !node.isTextblock;
  });
  return headings;
}

/** Nests each heading under the nearest earlier heading of a smaller level. */
export function outlineTree(headings: Array<Omit<OutlineHeading, 'children'>>): OutlineHeading[] {
  const roots: OutlineHeading[] = [];
  const open: OutlineHeading[] = [];
  for (const heading of headings) {
    const item: OutlineHeading = { ...heading, children: [] };
    while (open.length > 0 && open[open.length - 1].level >= item.level) open.pop();
    if (open.length === 0) roots.push(item);
    else open[open.length - 1].children.push(item);
    open.push(item);
  }
  return roots;
}

/**
 * Index of the last heading whose top is at or above `line`, by bisection over their
 * tops (they grow with the document order); -1 when the first heading is below it.
 */
export function currentHeadingIndex(count: number, topOf: (index: number) => number, line: number): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (topOf(middle) <= line) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

import type { Node as PMNode } from '@tiptap/pm/model';

export interface Heading {
  level: number;
  text: string;
  /** Position of the heading node. */
  pos: number;
}

export interface OutlineHeading extends Heading {
  /** Its place in the document's list of headings. */
  index: number;
  children: OutlineHeading[];
}

// Headings of a top-level block, positions counted from the block's start, kept while the
// block is unchanged: after an edit only the edited block is looked through again.
const blockHeadings = new WeakMap<PMNode, Heading[]>();

function headingsIn(block: PMNode): Heading[] {
  let found = blockHeadings.get(block);
  if (found) return found;
  found = [];
  const add = (node: PMNode, pos: number) => found!.push({ level: Number(node.attrs.level) || 1, text: node.textContent, pos });
  if (block.type.name === 'heading') add(block, 0);
  else if (!block.isTextblock) {
    block.descendants((node, pos) => {
      if (node.type.name === 'heading') add(node, pos + 1);
      // Nothing inside a text block can be a heading.
      return !node.isTextblock;
    });
  }
  blockHeadings.set(block, found);
  return found;
}

/** The document's headings in order, wherever they are (also in quotes and lists). */
export function headingsOf(doc: PMNode): Heading[] {
  const headings: Heading[] = [];
  doc.forEach((block, offset) => {
    for (const heading of headingsIn(block)) headings.push({ ...heading, pos: heading.pos + offset });
  });
  return headings;
}

/** Whether two lists show the same outline: the same headings, wherever they now stand. */
export function sameOutline(a: readonly Heading[], b: readonly Heading[]): boolean {
  return a.length === b.length && a.every((heading, i) => heading.level === b[i].level && heading.text === b[i].text);
}

/** Nests each heading under the nearest earlier heading of a smaller level. */
export function outlineTree(headings: readonly Heading[]): OutlineHeading[] {
  const roots: OutlineHeading[] = [];
  const open: OutlineHeading[] = [];
  headings.forEach((heading, index) => {
    const item: OutlineHeading = { ...heading, index, children: [] };
    while (open.length > 0 && open[open.length - 1].level >= item.level) open.pop();
    if (open.length === 0) roots.push(item);
    else open[open.length - 1].children.push(item);
    open.push(item);
  });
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

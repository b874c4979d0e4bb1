import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Token, Tokens } from 'marked';
import { withoutCheckbox } from '../task-box';
import type { DialectFacts, MarkdownType } from './markdown-type';
import { firstContent } from './reading';
import { isLettered } from './writing';
import type { Builder } from '../token-to-node';

/** A `list` token: a bullet list, an ordered list, or a task list when every item has a box. */
function readList(b: Builder, t: Token) {
  const token = t as Tokens.List;
  const items = token.items;
  if (!token.ordered && items.length > 0 && items.every((item) => item.task)) {
    return [
      b.container(
        'taskList',
        null,
        items.map((item) => b.container('taskItem', { checked: !!item.checked }, itemContent(b, b.blocks(withoutCheckbox(item))))),
      ),
    ];
  }
  const listItems = items.map((item) => b.container('listItem', null, itemContent(b, b.blocks(item.tokens))));
  if (!token.ordered) return [b.container('bulletList', null, listItems)];
  const start = parseInt(String(token.start), 10);
  return [b.container('orderedList', { start: Number.isNaN(start) ? 1 : start, type: null }, listItems)];
}

/**
 * An item's blocks, behind an empty paragraph when another block opens the item
 * (a heading, a fence, a list, HTML): an item starts with a paragraph, and this
 * one writes nothing.
 */
function itemContent(b: Builder, blocks: ProseMirrorNode[]): ProseMirrorNode[] {
  return blocks.length > 0 && blocks[0].type.name !== 'paragraph' ? [b.node('paragraph'), ...blocks] : blocks;
}

/**
 * The item's children that its text holds: without the empty paragraph that
 * stands in front of a block opening the item (it writes nothing).
 */
export function writtenChildren(item: ProseMirrorNode): ProseMirrorNode[] {
  const children: ProseMirrorNode[] = [];
  item.forEach((child) => children.push(child));
  const [first, second] = children;
  return second && first.type.name === 'paragraph' && first.childCount === 0 && second.type.name !== 'paragraph' ? children.slice(1) : children;
}

const RULE = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;

/**
 * The first line of an item's text behind its marker. A rule opening an item is
 * written in the other character when, behind a bullet of its own character, the
 * line would read as one rule ("- ---") and the item would be lost.
 */
export function itemFirstLine(marker: string, line: string): string {
  if (!RULE.test(line) || !RULE.test(marker + line)) return line;
  return line.replace(/[-*_]/g, marker.trim().startsWith('*') ? '-' : '*');
}

const listDialect: DialectFacts = {
  keys: ['bullet', 'ordered', 'tight'],
  see: (token, d) => {
    if ((token as Tokens.List).items.length === 0) return;
    const m = /^ {0,3}(?:([-*+])|\d{1,9}([.)]))( +)/.exec(token.raw);
    if (m && m[1] && !d.bullet) d.bullet = m[1] + m[3];
    if (m && m[2] && !d.ordered) d.ordered = m[2] + m[3];
    if (d.tight === undefined) d.tight = !(token as Tokens.List).loose;
  },
};

/** Reads every `list` token, whichever of the three it becomes. */
export const bulletList: MarkdownType = {
  name: 'bulletList',
  read: { block: { list: readList } },
  write: { block: (w, node) => w.list(node) },
  rewrite: 'list',
  paste: { block: / {0,3}[-*+][ \t]+\S/ },
  dialect: listDialect,
  dom: {},
};

export const orderedList: MarkdownType = {
  name: 'orderedList',
  read: { by: 'bulletList' },
  // A lettered list has no Markdown form: its HTML.
  write: { block: (w, node) => (isLettered(node) ? w.html(node) : w.list(node)) },
  rewrite: 'list',
  paste: { block: / {0,3}\d{1,9}[.)][ \t]+\S/ },
  dialect: listDialect,
  dom: {},
};

export const taskList: MarkdownType = {
  name: 'taskList',
  read: { by: 'bulletList' },
  write: { block: (w, node) => w.list(node) },
  rewrite: 'list',
  paste: { none: 'a task item is a bullet item' },
  dialect: listDialect,
  dom: { type: 'data-type', checked: 'data-checked' },
};

export const listItem: MarkdownType = {
  name: 'listItem',
  read: { by: 'bulletList' },
  write: { by: 'bulletList' },
  rewrite: { by: 'bulletList' },
  paste: { none: 'pasted as part of its list' },
  dialect: { none: 'its list\'s' },
  dom: {},
};

export const taskItem: MarkdownType = {
  name: 'taskItem',
  read: { by: 'taskList' },
  write: { by: 'taskList' },
  rewrite: { by: 'taskList' },
  paste: { none: 'pasted as part of its list' },
  dialect: { none: 'always "- [ ] "' },
  dom: {},
};

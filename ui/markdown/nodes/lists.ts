import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Token, Tokens } from 'marked';
import { withoutCheckbox } from '../task-box';
import type { DialectFacts, MarkdownType } from './markdown-type';
import { firstContent, unbuildable } from './reading';
import { isLettered } from './writing';
import type { Builder } from '../token-to-node';

/** A `list` token: a bullet list, an ordered list, or a task list when every item has a box. */
function readList(b: Builder, t: Token) {
  const token = t as Tokens.List;
  const items = token.items;
  // An item's first block must be its paragraph, else the parser would move it out
  // of the list. HTML is the exception: it stands in the item behind an empty
  // paragraph, which writes nothing.
  for (const item of items) {
    const first = item.tokens[firstContent(item.tokens)];
    if (first && first.type !== 'text' && first.type !== 'paragraph' && first.type !== 'html') unbuildable();
  }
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

/** An item's blocks, behind the empty paragraph the item needs when they do not start with one. */
function itemContent(b: Builder, blocks: ProseMirrorNode[]): ProseMirrorNode[] {
  return blocks.length > 0 && blocks[0].type.name !== 'paragraph' ? [b.node('paragraph'), ...blocks] : blocks;
}

/**
 * The item's children that its text holds: without the empty paragraph that
 * stands in front of HTML opening the item (it writes nothing).
 */
export function writtenChildren(item: ProseMirrorNode): ProseMirrorNode[] {
  const children: ProseMirrorNode[] = [];
  item.forEach((child) => children.push(child));
  const [first, second] = children;
  return second && first.type.name === 'paragraph' && first.childCount === 0 && second.type.name !== 'paragraph' ? children.slice(1) : children;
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

// What the toolbar reads from the editor and the few actions that need more than one
// library command.
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';

export const BLOCK_TYPES = [
  { label: 'Paragraph', value: 'paragraph' },
  { label: 'Heading 1', value: 'h1' },
  { label: 'Heading 2', value: 'h2' },
  { label: 'Heading 3', value: 'h3' },
  { label: 'Heading 4', value: 'h4' },
  { label: 'Heading 5', value: 'h5' },
  { label: 'Heading 6', value: 'h6' },
] as const;

export type BlockType = (typeof BLOCK_TYPES)[number]['value'];

export const FONTS = [
  { label: 'Serif (Lora)', value: "'Lora', Georgia, 'Times New Roman', serif" },
  { label: 'Inter', value: "'Inter', -apple-system, BlinkMacSystemFont, 'Segoe UI', system-ui, sans-serif" },
  { label: 'Helvetica', value: "Helvetica, 'Helvetica Neue', Arial, sans-serif" },
  { label: 'Arial', value: 'Arial, Helvetica, sans-serif' },
  { label: 'Georgia', value: "Georgia, 'Times New Roman', serif" },
  { label: 'Times New Roman', value: "'Times New Roman', Times, serif" },
  { label: 'Garamond', value: "'EB Garamond', Garamond, 'Times New Roman', serif" },
  { label: 'Merriweather', value: "'Merriweather', Georgia, serif" },
  { label: 'Literata', value: "'Literata', Georgia, serif" },
  { label: 'Monospace', value: "'SF Mono', 'Fira Code', 'Cascadia Code', Menlo, monospace" },
] as const;

export const DEFAULT_FONT = 'Arial, Helvetica, sans-serif';

const HEADING_LEVELS = [1, 2, 3, 4, 5, 6] as const;

/**
 * `editor.isActive`, answered for a caret from the nodes around it alone. The library finds
 * the nodes at the selection by walking the document from its start, which a long document
 * feels on every key press; around a caret they are the caret's ancestors.
 */
export function isActiveAt(editor: Editor, name: string, attributes: Record<string, unknown> = {}): boolean {
  const { selection, schema } = editor.state;
  const type = schema.nodes[name];
  if (!type || !selection.empty) return editor.isActive(name, attributes);
  const { $from } = selection;
  for (let depth = $from.depth; depth > 0; depth -= 1) {
    const node = $from.node(depth);
    if (node.type === type && Object.entries(attributes).every(([key, value]) => node.attrs[key] === value)) return true;
  }
  return false;
}

/** `h1`…`h6` for the first heading level active at the selection, else `paragraph`. */
export function currentBlockType(editor: Editor): BlockType {
  const level = HEADING_LEVELS.find((candidate) => isActiveAt(editor, 'heading', { level: candidate }));
  return level ? (`h${level}` as BlockType) : 'paragraph';
}

/** "Paragraph" makes a paragraph; a heading level toggles (the same level again undoes it). */
export function chooseBlockType(editor: Editor, value: BlockType): void {
  if (value === 'paragraph') {
    editor.chain().focus().setParagraph().run();
    return;
  }
  const level = Number(value.slice(1)) as (typeof HEADING_LEVELS)[number];
  editor.chain().focus().toggleHeading({ level }).run();
}

export type OrderedKind = 'numbered' | 'lettered';

const LIST_TYPES = new Set(['bulletList', 'orderedList', 'taskList']);

function kindOf(list: PMNode): OrderedKind {
  return list.attrs.type === 'a' || list.attrs.type === 'A' ? 'lettered' : 'numbered';
}

/** The innermost list around the selection's start, with its position. */
function innermostList(tr: Pick<Transaction, 'selection'>): { node: PMNode; pos: number } | null {
  const { $from } = tr.selection;
  for (let depth = $from.depth; depth > 0; depth -= 1) {
    const node = $from.node(depth);
    if (LIST_TYPES.has(node.type.name)) return { node, pos: $from.before(depth) };
  }
  return null;
}

/** The kind of the innermost ordered list around the selection, if any. */
export function orderedListKind(editor: Editor): OrderedKind | null {
  const { $from } = editor.state.selection;
  for (let depth = $from.depth; depth > 0; depth -= 1) {
    const node = $from.node(depth);
    if (node.type.name === 'orderedList') return kindOf(node);
  }
  return null;
}

/**
 * "Numbered list" and "Lettered list": in a list of the same kind, takes the list away;
 * in an ordered list of the other kind, switches its kind; anywhere else, makes an
 * ordered list of this kind. One document change either way.
 */
export function chooseOrderedList(editor: Editor, kind: OrderedKind): void {
  const type = kind === 'lettered' ? 'a' : null;
  const list = innermostList(editor.state);
  if (list?.node.type.name === 'orderedList') {
    if (kindOf(list.node) === kind) {
      editor.chain().focus().toggleOrderedList().run();
      return;
    }
    editor
      .chain()
      .focus()
      .command(({ tr }) => {
        tr.setNodeMarkup(list.pos, undefined, { ...list.node.attrs, type });
        return true;
      })
      .run();
    return;
  }
  editor
    .chain()
    .focus()
    .toggleOrderedList()
    .command(({ tr }) => {
      const made = innermostList(tr);
      if (made?.node.type.name === 'orderedList') tr.setNodeMarkup(made.pos, undefined, { ...made.node.attrs, type });
      return true;
    })
    .run();
}

export const SHOWN_ACTIVE = ['bold', 'italic', 'underline', 'highlight', 'strike', 'code', 'link', 'blockquote', 'codeBlock', 'bulletList', 'taskList', 'table'] as const;
export type ShownActive = (typeof SHOWN_ACTIVE)[number];

/** Everything the toolbar shows about the selection; it renders again only when this changes. */
export function toolbarState(editor: Editor) {
  return {
    block: currentBlockType(editor),
    ordered: orderedListKind(editor),
    active: SHOWN_ACTIVE.filter((name) => isActiveAt(editor, name)) as ShownActive[],
    canUndo: editor.can().undo(),
    canRedo: editor.can().redo(),
  };
}

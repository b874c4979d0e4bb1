import { Extension } from '@tiptap/core';
import { Fragment, Slice, type Node as ProseMirrorNode, type ResolvedPos, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { markdownLexer } from './lexer';
import { nodesToMarkdown, UnwritableError } from './node-to-markdown';
import { markdownTypes } from './nodes';
import { blockToNodes } from './token-to-node';

/** Each type's paste patterns (nodes/), at a line's start or anywhere. */
const BLOCK_SYNTAX = new RegExp(`^(?:${patterns('block').join('|')})`, 'm');
const INLINE_SYNTAX = new RegExp(patterns('inline').join('|'));

function patterns(where: 'block' | 'inline'): string[] {
  return markdownTypes.flatMap((type) => ('none' in type.paste || !type.paste[where] ? [] : [type.paste[where]!.source]));
}

/** Plain text that holds Markdown syntax a person would expect to see formatted. */
export function looksLikeMarkdown(text: string): boolean {
  return BLOCK_SYNTAX.test(text) || INLINE_SYNTAX.test(text);
}

const LONGEST_MARKDOWN_COPY = 1_000_000;

/**
 * A copied slice's Markdown, written from its nodes. A slice that starts inside a
 * list or a table holds items, rows or cells on their own, which only their
 * parent writes: they are wrapped in the parents they stand in, as far as needed.
 */
export function sliceMarkdown(slice: Slice, $from: ResolvedPos): string | undefined {
  let content = slice.content;
  const top = $from.doc.type.contentMatch;
  for (let d = $from.depth; d > 0 && !top.matchFragment(content)?.validEnd; d--) {
    const parent = $from.node(d);
    if (parent.type.validContent(content)) content = Fragment.from(parent.copy(content));
  }
  if (!top.matchFragment(content)?.validEnd) return undefined;
  const nodes: ProseMirrorNode[] = [];
  content.forEach((node) => nodes.push(node));
  try {
    return nodesToMarkdown(nodes);
  } catch (error) {
    if (error instanceof UnwritableError) return undefined;
    throw error;
  }
}

/** Pasted Markdown as the editor's nodes, read as a file is; a block the table cannot build arrives as its text. */
function markdownSlice(text: string, schema: Schema): Slice {
  const nodes: ProseMirrorNode[] = [];
  for (const token of markdownLexer.lexer(text.replace(/\r\n?/g, '\n'))) {
    const built = blockToNodes(schema, token);
    if (built) nodes.push(...built);
    else if (token.raw.trim()) nodes.push(...plainSlice(token.raw.replace(/\n+$/, ''), schema).content.content);
  }
  return Slice.maxOpen(Fragment.fromArray(nodes));
}

/** Text as paragraphs, one per line, nothing read into it. */
function plainSlice(text: string, schema: Schema): Slice {
  const paragraphs = text
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .map((line) => schema.nodes.paragraph.create(null, line ? schema.text(line) : null));
  return new Slice(Fragment.fromArray(paragraphs), 1, 1);
}

/**
 * Markdown on the clipboard: pasted plain text that is Markdown arrives
 * formatted (Ctrl+Shift+V still pastes it as text), and a copied selection
 * carries its Markdown as the plain text beside the HTML.
 */
export const MarkdownClipboard = Extension.create({
  name: 'markdownClipboard',

  addProseMirrorPlugins() {
    // This editor's keys: whether the paste in progress is one of plain text, Shift held
    // (Ctrl+Shift+V). A paste made by a program (`view.pasteText`) is an ordinary one.
    let shiftHeld = false;
    let pastingPlain = false;
    return [
      new Plugin({
        key: new PluginKey('markdownClipboard'),
        props: {
          handleDOMEvents: {
            keydown: (_view, event) => {
              shiftHeld = event.shiftKey || event.key === 'Shift';
              return false;
            },
            keyup: () => {
              shiftHeld = false;
              return false;
            },
            paste: () => {
              pastingPlain = shiftHeld;
              return false;
            },
          },
          clipboardTextParser: (text, _context, plain, view) => {
            if (plain && pastingPlain) return plainSlice(text, view.state.schema);
            if (!looksLikeMarkdown(text)) return null as unknown as Slice; // the editor's own handling
            return markdownSlice(text, view.state.schema);
          },
          // Pasted as plain text, it is inserted as is: no input or paste rule turns
          // "**x**" or an address into formatting afterwards.
          handlePaste: (view, _event, slice) => {
            const plain = pastingPlain;
            pastingPlain = false;
            if (!plain) return false;
            view.dispatch(view.state.tr.replaceSelection(slice).scrollIntoView());
            return true;
          },
          clipboardTextSerializer: (slice, view) => {
            // A copy of most of a very long document stays quick: its text alone.
            if (slice.content.size > LONGEST_MARKDOWN_COPY) return slice.content.textBetween(0, slice.content.size, '\n\n');
            const markdown = sliceMarkdown(slice, view.state.selection.$from);
            return markdown === undefined ? slice.content.textBetween(0, slice.content.size, '\n\n') : markdown.replace(/\n$/, '');
          },
        },
      }),
    ];
  },
});

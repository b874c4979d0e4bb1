import { Extension, getHTMLFromFragment } from '@tiptap/core';
import { DOMParser as ProseMirrorDOMParser, Fragment, Slice, type Node as ProseMirrorNode, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { htmlToMarkdown } from './html-to-markdown';
import { markdownToHtml } from './markdown-to-html';
import { nodesToMarkdown, UnwritableError } from './node-to-markdown';

const BLOCK_SYNTAX = /^(?: {0,3}#{1,6}[ \t]+\S| {0,3}[-*+][ \t]+\S| {0,3}\d{1,9}[.)][ \t]+\S| {0,3}>[ \t]?\S| {0,3}(?:```|~~~)| *\|.*\|[ \t]*$)/m;
// Wiki links are left to their paste rule.
const INLINE_SYNTAX = /\*\*\S[^*\n]*\*\*|__\S[^_\n]*__|~~\S[^~\n]*~~|`[^`\n]+`|!?\[[^\]\n]+\]\([^)\s]+\)/;

/** Plain text that holds Markdown syntax a person would expect to see formatted. */
export function looksLikeMarkdown(text: string): boolean {
  return BLOCK_SYNTAX.test(text) || INLINE_SYNTAX.test(text);
}

const LONGEST_MARKDOWN_COPY = 1_000_000;

/**
 * A copied slice's Markdown, written from its nodes. A slice that starts inside a
 * list or a table holds items or rows on their own, which only their parent
 * writes; those go through their HTML.
 */
function sliceMarkdown(slice: Slice, schema: Schema): string {
  const nodes: ProseMirrorNode[] = [];
  slice.content.forEach((node) => nodes.push(node));
  try {
    return nodesToMarkdown(nodes);
  } catch (error) {
    if (!(error instanceof UnwritableError)) throw error;
    return htmlToMarkdown(getHTMLFromFragment(slice.content, schema));
  }
}

/**
 * Whether the paste in progress is one of plain text: Shift held (Ctrl+Shift+V).
 * A paste made by a program (`view.pasteText`) is an ordinary one.
 */
const pastingPlain = new WeakMap<EditorView, boolean>();
const shiftHeld = new WeakMap<EditorView, boolean>();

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
    return [
      new Plugin({
        key: new PluginKey('markdownClipboard'),
        props: {
          handleDOMEvents: {
            keydown: (view, event) => {
              shiftHeld.set(view, event.shiftKey || event.key === 'Shift');
              return false;
            },
            keyup: (view) => {
              shiftHeld.delete(view);
              return false;
            },
            paste: (view) => {
              pastingPlain.set(view, !!shiftHeld.get(view));
              return false;
            },
          },
          clipboardTextParser: (text, $context, plain, view) => {
            if (plain && pastingPlain.get(view)) return plainSlice(text, view.state.schema);
            if (!looksLikeMarkdown(text)) return null as unknown as Slice; // the editor's own handling
            const dom = document.createElement('div');
            dom.innerHTML = markdownToHtml(text.replace(/\r\n?/g, '\n'));
            return ProseMirrorDOMParser.fromSchema(view.state.schema).parseSlice(dom, { context: $context });
          },
          // Pasted as plain text, it is inserted as is: no input or paste rule turns
          // "**x**" or an address into formatting afterwards.
          handlePaste: (view, _event, slice) => {
            const plain = pastingPlain.get(view);
            pastingPlain.delete(view);
            if (!plain) return false;
            view.dispatch(view.state.tr.replaceSelection(slice).scrollIntoView());
            return true;
          },
          clipboardTextSerializer: (slice, view) => {
            // A copy of most of a very long document stays quick: its text alone.
            if (slice.content.size > LONGEST_MARKDOWN_COPY) return slice.content.textBetween(0, slice.content.size, '\n\n');
            return sliceMarkdown(slice, view.state.schema).replace(/\n$/, '');
          },
        },
      }),
    ];
  },
});

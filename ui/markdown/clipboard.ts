import { Extension, getHTMLFromFragment } from '@tiptap/core';
import { DOMParser as ProseMirrorDOMParser, Fragment, Slice, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { htmlToMarkdown } from './htmlToMarkdown';
import { markdownToHtml } from './markdownToHtml';

const BLOCK_SYNTAX = /^(?: {0,3}#{1,6}[ \t]+\S| {0,3}[-*+][ \t]+\S| {0,3}\d{1,9}[.)][ \t]+\S| {0,3}>[ \t]?\S| {0,3}(?:```|~~~)| *\|.*\|[ \t]*$)/m;
const INLINE_SYNTAX = /\*\*\S[^*\n]*\*\*|__\S[^_\n]*__|~~\S[^~\n]*~~|`[^`\n]+`|!?\[[^\]\n]+\]\([^)\s]+\)|\[\[[^\]\n]+\]\]/;

/** Plain text that holds Markdown syntax a person would expect to see formatted. */
export function looksLikeMarkdown(text: string): boolean {
  return BLOCK_SYNTAX.test(text) || INLINE_SYNTAX.test(text);
}

const LONGEST_MARKDOWN_COPY = 1_000_000;

/** Editors whose paste in progress is one of plain text (read just before the paste is handled). */
const pastingPlain = new WeakMap<EditorView, boolean>();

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
            paste: (view) => {
              pastingPlain.delete(view);
              return false;
            },
          },
          clipboardTextParser: (text, $context, plain, view) => {
            pastingPlain.set(view, plain);
            if (plain) return plainSlice(text, view.state.schema);
            if (!looksLikeMarkdown(text)) return null as unknown as Slice; // the editor's own handling
            const dom = document.createElement('div');
            dom.innerHTML = markdownToHtml(text.replace(/\r\n?/g, '\n'));
            return ProseMirrorDOMParser.fromSchema(view.state.schema).parseSlice(dom, { context: $context });
          },
          // Pasted as plain text, it is inserted as is: no input or paste rule turns
          // "**x**" or an address into formatting afterwards.
          handlePaste: (view, _event, slice) => {
            if (!pastingPlain.get(view)) return false;
            pastingPlain.delete(view);
            view.dispatch(view.state.tr.replaceSelection(slice).scrollIntoView());
            return true;
          },
          clipboardTextSerializer: (slice, view) => {
            // A copy of most of a very long document stays quick: its text alone.
            if (slice.content.size > LONGEST_MARKDOWN_COPY) return slice.content.textBetween(0, slice.content.size, '\n\n');
            const html = getHTMLFromFragment(slice.content, view.state.schema);
            return htmlToMarkdown(html).replace(/\n$/, '');
          },
        },
      }),
    ];
  },
});

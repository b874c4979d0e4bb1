import { footnoteDefinition as definitionSyntax, footnoteReference as referenceSyntax, type FootnoteDefinitionToken, type FootnoteReferenceToken } from '../footnote-syntax';
import { indentLines } from '../markdown-text';
import type { MarkdownType } from './markdown-type';

export { FOOTNOTE_DOM } from '../footnote-syntax';
import { FOOTNOTE_DOM } from '../footnote-syntax';

export const footnoteDefinition: MarkdownType = {
  name: 'footnoteDefinition',
  read: {
    block: {
      footnoteDefinition: (b, t) => {
        const { label, tokens } = t as FootnoteDefinitionToken;
        return [b.container('footnoteDefinition', { label }, b.blocks(tokens))];
      },
    },
  },
  // Lines after the first are indented by four, so they stay inside the footnote.
  write: { block: (w, node) => `[^${node.attrs.label}]: ${indentLines(w.children(node), 4)}` },
  rewrite: 'footnote',
  paste: { block: /\[\^[^\]\s]+\]:[ \t]/ },
  dialect: { none: 'continuation lines four spaces in' },
  dom: { label: FOOTNOTE_DOM.definition },
  syntax: [definitionSyntax],
};

export const footnoteReference: MarkdownType = {
  name: 'footnoteReference',
  read: {
    inline: {
      footnoteReference: (b, t, run, marks) => run.leaf(b.node('footnoteReference', { label: (t as FootnoteReferenceToken).label }), marks),
    },
  },
  write: { inline: (_w, node) => `[^${node.attrs.label}]` },
  rewrite: { by: 'paragraph' },
  paste: { inline: /\[\^[^\]\s]+\](?!:)/ },
  dialect: { none: 'always [^label]' },
  dom: { label: FOOTNOTE_DOM.reference },
  syntax: [referenceSyntax],
};

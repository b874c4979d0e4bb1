import { InputRule, Node } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { touchesNodes } from './changed-blocks';

/** `[^label]` just typed. */
export const footnoteInputRegex = /\[\^([^\]\s`]+)\]$/;

/**
 * A reference to a footnote, `[^label]` in the file: shown as the footnote's
 * number, counted in the order the references first appear.
 */
export const FootnoteReference = Node.create({
  name: 'footnoteReference',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return {
      label: {
        default: '',
        parseHTML: (element) => element.getAttribute('data-footnote-ref') ?? '',
        renderHTML: (attributes) => ({ 'data-footnote-ref': attributes.label }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'sup[data-footnote-ref]', priority: 100 }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return ['sup', { ...HTMLAttributes, class: 'footnote-ref' }, node.attrs.label as string];
  },

  renderText({ node }) {
    return `[^${node.attrs.label}]`;
  },

  addInputRules() {
    const type = this.type;
    return [
      new InputRule({
        find: footnoteInputRegex,
        // The whole `[^label]` becomes the reference.
        handler: ({ state, range, match }) => {
          state.tr.replaceWith(range.from, range.to, type.create({ label: match[1] }));
        },
      }),
    ];
  },
});

/**
 * A footnote's text, `[^label]: …` in the file, shown where it stands with its
 * number.
 */
export const FootnoteDefinition = Node.create({
  name: 'footnoteDefinition',
  group: 'block',
  content: 'block+',
  defining: true,

  addAttributes() {
    return {
      label: {
        default: '',
        parseHTML: (element) => element.getAttribute('data-footnote') ?? '',
        renderHTML: (attributes) => ({ 'data-footnote': attributes.label }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-footnote]', priority: 100 }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', { ...HTMLAttributes, class: 'footnote-definition' }, 0];
  },

  addProseMirrorPlugins() {
    return [footnoteNumbers()];
  },
});

const FOOTNOTE_NODES = new Set(['footnoteReference', 'footnoteDefinition']);

/** Number by label, in the order of the first reference to each. */
function numbering(doc: ProseMirrorNode): DecorationSet {
  const numbers = new Map<string, number>();
  const found: { pos: number; node: ProseMirrorNode }[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'footnoteReference') {
      const label = node.attrs.label as string;
      if (!numbers.has(label)) numbers.set(label, numbers.size + 1);
      found.push({ pos, node });
    } else if (node.type.name === 'footnoteDefinition') found.push({ pos, node });
    return true;
  });
  const decorations = found.map(({ pos, node }) => {
    const label = node.attrs.label as string;
    return Decoration.node(pos, pos + node.nodeSize, { 'data-number': String(numbers.get(label) ?? label) });
  });
  return DecorationSet.create(doc, decorations);
}

const key = new PluginKey<DecorationSet>('footnoteNumbers');

/** Counted again only when a transaction adds or removes a footnote node; otherwise mapped. */
function footnoteNumbers(): Plugin<DecorationSet> {
  return new Plugin({
    key,
    state: {
      init: (_config, state) => numbering(state.doc),
      apply: (tr, old) => {
        if (!tr.docChanged) return old;
        return touchesNodes(tr, FOOTNOTE_NODES) ? numbering(tr.doc) : old.map(tr.mapping, tr.doc);
      },
    },
    props: {
      decorations: (state) => key.getState(state),
    },
  });
}

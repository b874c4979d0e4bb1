import { InputRule, Node } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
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

interface Numbering {
  decorations: DecorationSet;
  /** Number by label, in the order of the first reference to each. */
  numbers: Map<string, number>;
  /** Labels of definitions seen before any reference to them. */
  unreferenced: Set<string>;
  /** The sizes of both when this numbering was made: the two only grow, and are shared while no other numbering grew them. */
  sizes: [number, number];
}

/** The numbers' decorations for the footnote nodes between `from` and `to`, numbering new labels on. */
function numberBetween(doc: ProseMirrorNode, from: number, to: number, numbering: Pick<Numbering, 'numbers' | 'unreferenced'>): Decoration[] | null {
  const { numbers, unreferenced } = numbering;
  const found: { pos: number; node: ProseMirrorNode }[] = [];
  const definitions: string[] = [];
  let renumber = false;
  doc.nodesBetween(from, to, (node, pos) => {
    if (renumber) return false;
    if (node.type.name === 'footnoteReference') {
      const label = node.attrs.label as string;
      if (!numbers.has(label)) {
        // A definition drawn before this part, without a number, would need one now.
        if (unreferenced.has(label)) renumber = true;
        numbers.set(label, numbers.size + 1);
      }
      found.push({ pos, node });
    } else if (node.type.name === 'footnoteDefinition') {
      found.push({ pos, node });
      definitions.push(node.attrs.label as string);
    }
    return !node.type.spec.code;
  });
  for (const label of definitions) if (!numbers.has(label)) unreferenced.add(label);
  if (renumber) return null;
  return found.map(({ pos, node }) => {
    const label = node.attrs.label as string;
    return Decoration.node(pos, pos + node.nodeSize, { 'data-number': String(numbers.get(label) ?? label) });
  });
}

function numbering(doc: ProseMirrorNode): Numbering {
  const counted = { numbers: new Map<string, number>(), unreferenced: new Set<string>() };
  const decorations = numberBetween(doc, 0, doc.content.size, counted) ?? [];
  return { ...counted, sizes: [counted.numbers.size, counted.unreferenced.size], decorations: DecorationSet.create(doc, decorations) };
}

/** Where the transaction only added nodes at the end of the document (a file arriving in parts), from where. */
function appendedFrom(tr: Transaction): number | null {
  if (tr.steps.length !== 1) return null;
  const start = tr.docs[0].content.size;
  let appended = true;
  tr.mapping.maps[0].forEach((oldStart, oldEnd) => {
    if (oldStart !== start || oldEnd !== start) appended = false;
  });
  return appended ? start : null;
}

const key = new PluginKey<Numbering>('footnoteNumbers');

/**
 * Counted again only when a transaction adds or removes a footnote node; otherwise mapped. Nodes
 * added at the end, as a long file arrives, are numbered on from the count so far: counting the
 * whole document again for each part made opening tens of thousands of footnotes take minutes.
 */
function footnoteNumbers(): Plugin<Numbering> {
  return new Plugin({
    key,
    state: {
      init: (_config, state) => numbering(state.doc),
      apply: (tr, old) => {
        if (!tr.docChanged) return old;
        if (!touchesNodes(tr, FOOTNOTE_NODES)) return { ...old, decorations: old.decorations.map(tr.mapping, tr.doc) };
        const from = appendedFrom(tr);
        // Grown by another numbering since (a state that was not kept): counted again.
        const own = old.numbers.size === old.sizes[0] && old.unreferenced.size === old.sizes[1];
        if (from !== null && own) {
          const counted = old;
          const added = numberBetween(tr.doc, from, tr.doc.content.size, counted);
          if (added) {
            return {
              numbers: counted.numbers,
              unreferenced: counted.unreferenced,
              sizes: [counted.numbers.size, counted.unreferenced.size],
              decorations: old.decorations.map(tr.mapping, tr.doc).add(tr.doc, added),
            };
          }
        }
        return numbering(tr.doc);
      },
    },
    props: {
      decorations: (state) => key.getState(state)?.decorations,
    },
  });
}

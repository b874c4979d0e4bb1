import { InputRule, Node } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import { FOOTNOTE_DOM } from '../markdown/footnote-syntax';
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
        parseHTML: (element) => element.getAttribute(FOOTNOTE_DOM.reference) ?? '',
        renderHTML: (attributes) => ({ [FOOTNOTE_DOM.reference]: attributes.label }),
      },
    };
  },

  parseHTML() {
    return [{ tag: `sup[${FOOTNOTE_DOM.reference}]`, priority: 100 }];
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
        parseHTML: (element) => element.getAttribute(FOOTNOTE_DOM.definition) ?? '',
        renderHTML: (attributes) => ({ [FOOTNOTE_DOM.definition]: attributes.label }),
      },
    };
  },

  parseHTML() {
    return [{ tag: `div[${FOOTNOTE_DOM.definition}]`, priority: 100 }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', { ...HTMLAttributes, class: 'footnote-definition' }, 0];
  },

  addNodeView() {
    return ({ node, editor }) => footnoteDefinitionView(node, editor.view);
  },

  addProseMirrorPlugins() {
    return [footnoteNumbers()];
  },
});

const FOOTNOTE_NODES = new Set(['footnoteReference', 'footnoteDefinition']);

interface Numbering {
  /** Number by label, in the order of the first reference to each. */
  numbers: Map<string, number>;
  /** Labels of definitions seen before any reference to them. */
  unreferenced: Set<string>;
  /** The sizes of both when this numbering was made: the two only grow, and are shared while no other numbering grew them. */
  sizes: [number, number];
  /** Changes when numbers already drawn may have changed. */
  generation: number;
}

/** Numbers the footnote nodes between `from` and `to` on; false when one drawn before this stretch must change. */
function numberBetween(doc: ProseMirrorNode, from: number, to: number, numbering: Pick<Numbering, 'numbers' | 'unreferenced'>): boolean {
  const { numbers, unreferenced } = numbering;
  const definitions: string[] = [];
  let renumber = false;
  doc.nodesBetween(from, to, (node) => {
    if (renumber) return false;
    if (node.type.name === 'footnoteReference') {
      const label = node.attrs.label as string;
      if (!numbers.has(label)) {
        // A definition drawn before this stretch, without a number, would need one now.
        if (unreferenced.has(label)) renumber = true;
        numbers.set(label, numbers.size + 1);
      }
    } else if (node.type.name === 'footnoteDefinition') {
      definitions.push(node.attrs.label as string);
    }
    return !node.type.spec.code;
  });
  for (const label of definitions) if (!numbers.has(label)) unreferenced.add(label);
  return !renumber;
}

function numbering(doc: ProseMirrorNode, generation: number): Numbering {
  const counted = { numbers: new Map<string, number>(), unreferenced: new Set<string>() };
  numberBetween(doc, 0, doc.content.size, counted);
  return { ...counted, sizes: [counted.numbers.size, counted.unreferenced.size], generation };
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

/** The number a footnote node of `label` shows: its number, or the label while nothing refers to it. */
export function footnoteNumber(state: EditorState, label: string): string {
  const number = key.getState(state)?.numbers.get(label);
  return number === undefined ? label : String(number);
}

const NUMBERED = `[${FOOTNOTE_DOM.reference}], [${FOOTNOTE_DOM.definition}]`;

/**
 * Counted again only when a transaction adds or removes a footnote node. Nodes added at the end,
 * as a long file arrives, are numbered on from the count so far. The numbers are drawn by the
 * nodes' own views, not by decorations: ProseMirror looks through a parent's decorations for
 * each of its children, which with tens of thousands of footnotes made every redraw take minutes.
 */
function footnoteNumbers(): Plugin<Numbering> {
  return new Plugin({
    key,
    state: {
      init: (_config, state) => numbering(state.doc, 0),
      apply: (tr, old) => {
        if (!tr.docChanged || !touchesNodes(tr, FOOTNOTE_NODES)) return old;
        const from = appendedFrom(tr);
        // Grown by another numbering since (a state that was not kept): counted again.
        const own = old.numbers.size === old.sizes[0] && old.unreferenced.size === old.sizes[1];
        if (from !== null && own && numberBetween(tr.doc, from, tr.doc.content.size, old)) {
          return { ...old, sizes: [old.numbers.size, old.unreferenced.size] };
        }
        return numbering(tr.doc, old.generation + 1);
      },
    },
    view: () => ({
      update(view, prevState) {
        const now = key.getState(view.state);
        if (!now || now.generation === key.getState(prevState)?.generation) return;
        // Numbers already drawn changed: every footnote node in the page takes its own again.
        for (const el of view.dom.querySelectorAll<HTMLElement>(NUMBERED)) {
          const label = el.getAttribute(FOOTNOTE_DOM.reference) ?? el.getAttribute(FOOTNOTE_DOM.definition) ?? '';
          el.setAttribute('data-number', footnoteNumber(view.state, label));
        }
      },
    }),
  });
}

/** A footnote's text, drawn with its number. */
export function footnoteDefinitionView(initial: ProseMirrorNode, view: EditorView): NodeView {
  let node = initial;
  const dom = view.dom.ownerDocument.createElement('div');
  dom.className = 'footnote-definition';
  const show = () => {
    const label = node.attrs.label as string;
    dom.setAttribute(FOOTNOTE_DOM.definition, label);
    dom.setAttribute('data-number', footnoteNumber(view.state, label));
  };
  show();
  return {
    dom,
    contentDOM: dom,
    update(next) {
      if (next.type !== node.type) return false;
      node = next;
      show();
      return true;
    },
    ignoreMutation: (mutation) => mutation.type === 'attributes' && mutation.target === dom,
  };
}

import { Node } from '@tiptap/core';
import { ALERT_DOM, ALERT_KINDS } from '../markdown/nodes/alert';
import '../styles/alerts.css';

/**
 * A GitHub alert (`> [!NOTE]` and its text): a quote of its own kind, titled and
 * coloured as GitHub shows it. The kind is kept as written, so is its marker line.
 */
export const Alert = Node.create({
  name: 'alert',
  group: 'block',
  content: 'block+',
  defining: true,

  addAttributes() {
    return {
      kind: {
        default: 'NOTE',
        parseHTML: (element) => element.getAttribute(ALERT_DOM.kind) ?? 'NOTE',
        renderHTML: (attributes) => ({ [ALERT_DOM.kind]: attributes.kind }),
      },
    };
  },

  parseHTML() {
    return [
      {
        tag: `blockquote[${ALERT_DOM.kind}]`,
        priority: 60,
        contentElement: (dom: HTMLElement) => dom.querySelector<HTMLElement>(':scope > .alert-body') ?? dom,
      },
    ];
  },

  // The title is an element of its own, outside the text: the export embeds its font too.
  renderHTML({ node, HTMLAttributes }) {
    const kind = String(node.attrs.kind).toUpperCase();
    const known = (ALERT_KINDS as readonly string[]).includes(kind) ? kind.toLowerCase() : 'note';
    const title = known[0].toUpperCase() + known.slice(1);
    return [
      'blockquote',
      { ...HTMLAttributes, class: `alert alert-${known}` },
      ['p', { class: 'alert-title', contenteditable: 'false' }, title],
      ['div', { class: 'alert-body' }, 0],
    ];
  },
});

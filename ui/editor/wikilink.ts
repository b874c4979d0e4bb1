import { Mark, markInputRule, markPasteRule, mergeAttributes } from '@tiptap/core';
import { WIKILINK_DOM } from '../markdown/nodes/wikilink';

/** `[[Page]]` at the end of the typed text. */
export const wikilinkInputRegex = /\[\[([^[\]]+)\]\]$/;
/** Every `[[Page]]` in pasted text. */
export const wikilinkPasteRegex = /\[\[([^[\]]+)\]\]/g;

const targetOf = (match: RegExpMatchArray) => ({ target: match[1].trim() });

/**
 * A link to a neighbouring document, named by its target. The session resolves and
 * opens it on click, so the element carries only `href="#"`.
 */
export const Wikilink = Mark.create({
  name: 'wikilink',

  // Same rank as `link`, so both wrap the other marks.
  priority: 1000,

  // Text typed right after a wikilink stays plain.
  inclusive: false,

  addAttributes() {
    return {
      target: {
        default: null,
        parseHTML: (element) => element.getAttribute(WIKILINK_DOM.target) || element.textContent || null,
        renderHTML: (attributes) => (attributes.target ? { [WIKILINK_DOM.target]: attributes.target } : {}),
      },
    };
  },

  parseHTML() {
    // Above the default rule priority: an `a.wikilink` also has an `href`, and the
    // link mark's `a[href]` rule must never claim it.
    return [{ tag: `a.${WIKILINK_DOM.class}`, priority: 60 }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['a', mergeAttributes(HTMLAttributes, { class: WIKILINK_DOM.class, href: '#' }), 0];
  },

  addInputRules() {
    return [markInputRule({ find: wikilinkInputRegex, type: this.type, getAttributes: targetOf })];
  },

  addPasteRules() {
    return [markPasteRule({ find: wikilinkPasteRegex, type: this.type, getAttributes: targetOf })];
  },
});

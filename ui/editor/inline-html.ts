import { Extension, Mark, Node } from '@tiptap/core';
import { KEPT_INLINE_TAGS, OPEN_TAG_ATTRIBUTE, TOKEN_ATTRIBUTE, openTagFor } from '../markdown/inline-html';

/** Attributes of a written open tag that are safe to show: no handlers, no styles, no addresses. */
const SHOWN_ATTRIBUTES = new Set(['title', 'lang', 'dir', 'datetime']);
const ATTRIBUTE = /([^\s"'<>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;

function shownAttributes(open: string): Record<string, string> {
  const attrs: Record<string, string> = {};
  const inside = open.replace(/^<[a-zA-Z][a-zA-Z0-9-]*/, '').replace(/\/?>$/, '');
  for (const m of inside.matchAll(ATTRIBUTE)) {
    const name = m[1].toLowerCase();
    if (SHOWN_ATTRIBUTES.has(name)) attrs[name] = m[2] ?? m[3] ?? m[4] ?? '';
  }
  return attrs;
}

/**
 * Where an element stands in a run of equal elements side by side, modulo 2.
 * ProseMirror joins equal marks that touch, so `<kbd>a</kbd><kbd>b</kbd>` would
 * become one key; marks of neighbours in a run differ in this and stay apart.
 */
function runParity(element: HTMLElement, same: (a: Element, b: Element) => boolean): number {
  let parity = 0;
  for (let prev = element.previousSibling; prev?.nodeType === 1 && same(prev as Element, element); prev = prev.previousSibling) parity ^= 1;
  return parity;
}

const sameWritten = (a: Element, b: Element) =>
  a.localName === b.localName && a.getAttribute(OPEN_TAG_ATTRIBUTE) === b.getAttribute(OPEN_TAG_ATTRIBUTE);
const samePasted = (a: Element, b: Element) =>
  a.localName === b.localName && !a.hasAttribute(OPEN_TAG_ATTRIBUTE) && a.getAttribute('title') === b.getAttribute('title');

const PASTED_TAGS = ['kbd', 'sup', 'sub', 'abbr', 'ins', 'q', 'var', 'samp', 'dfn', 'small', 'cite'];

/**
 * Inline HTML the editor has no mark of its own for (`<kbd>`, `<sup>`, `<span …>`…):
 * the words inside stay editable, the open tag is kept exactly as written and
 * written back around them. Shown as the element itself with only harmless
 * attributes. Pasted `<kbd>`, `<sup>`, `<sub>`… without a written form get a
 * plain open tag; other pasted spans are not taken.
 */
export const InlineHtml = Mark.create({
  name: 'inlineHtml',
  inclusive: false,
  // `<sup><sub>x</sub></sup>`: marks of this type stand side by side.
  excludes: '',

  addAttributes() {
    return {
      tag: { default: 'span', rendered: false },
      open: { default: '<span>', rendered: false },
      run: { default: 0, rendered: false },
    };
  },

  // Two rules, each one selector list: the parser tries every rule on every element.
  parseHTML() {
    return [
      {
        tag: KEPT_INLINE_TAGS.map((tag) => `${tag}[${OPEN_TAG_ATTRIBUTE}]`).join(', '),
        getAttrs: (element: HTMLElement) => {
          const tag = element.localName;
          const open = openTagFor(tag, element.getAttribute(OPEN_TAG_ATTRIBUTE));
          return open ? { tag, open, run: runParity(element, sameWritten) } : false;
        },
      },
      {
        tag: PASTED_TAGS.join(', '),
        getAttrs: (element: HTMLElement) => {
          const tag = element.localName;
          const title = element.getAttribute('title');
          const open = title ? `<${tag} title="${title.replace(/"/g, '&quot;')}">` : `<${tag}>`;
          return { tag, open, run: runParity(element, samePasted) };
        },
      },
    ];
  },

  renderHTML({ mark }) {
    const { tag, open } = mark.attrs as { tag: string; open: string };
    return [tag, { [OPEN_TAG_ATTRIBUTE]: open, ...shownAttributes(open) }, 0];
  },
});

/**
 * Inline HTML shown as its source: unknown or unsafe tags, comments. Kept and
 * written back exactly; the text between an open and a close token stays
 * ordinary text.
 */
export const HtmlToken = Node.create({
  name: 'htmlToken',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return {
      html: {
        default: '',
        parseHTML: (element) => element.getAttribute(TOKEN_ATTRIBUTE) ?? '',
        rendered: false,
      },
    };
  },

  parseHTML() {
    return [{ tag: `span[${TOKEN_ATTRIBUTE}]`, priority: 100 }];
  },

  renderHTML({ node }) {
    const html = node.attrs.html as string;
    return ['span', { [TOKEN_ATTRIBUTE]: html, class: 'html-token', contenteditable: 'false' }, html];
  },

  renderText({ node }) {
    return node.attrs.html as string;
  },
});

/**
 * A line break written as `<br>` (or `<br/>`…) keeps that form, with the spaces
 * written after it: a line's leading space is no text to the reader, and the
 * page's parser drops it after a break.
 */
export const WrittenHardBreak = Extension.create({
  name: 'writtenHardBreak',
  addGlobalAttributes() {
    return [
      {
        types: ['hardBreak'],
        attributes: {
          html: {
            default: null,
            parseHTML: (element) => openTagFor('br', element.getAttribute(OPEN_TAG_ATTRIBUTE), true),
            renderHTML: (attributes) => (attributes.html ? { [OPEN_TAG_ATTRIBUTE]: attributes.html } : {}),
          },
        },
      },
    ];
  },
});

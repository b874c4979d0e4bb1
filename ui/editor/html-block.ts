import { Node } from '@tiptap/core';
import { safeFragment } from './safe-html';

/** The attribute that carries a block's HTML source in the document's HTML. */
export const HTML_BLOCK_ATTRIBUTE = 'data-html-block';

/**
 * A block of HTML as the file holds it (`<div align="center">…</div>`,
 * `<details>`): never rewritten, shown rendered through the sanitiser. HTML that
 * shows nothing on its own (a lone `<div>` or `</details>` around Markdown) is
 * shown as its source, so it can be seen and deleted.
 */
export const HtmlBlock = Node.create({
  name: 'htmlBlock',
  group: 'block',
  atom: true,
  selectable: true,
  draggable: false,

  addAttributes() {
    return {
      html: {
        default: '',
        parseHTML: (element) => element.getAttribute(HTML_BLOCK_ATTRIBUTE) ?? '',
        rendered: false,
      },
    };
  },

  parseHTML() {
    return [{ tag: `div[${HTML_BLOCK_ATTRIBUTE}]`, priority: 100 }];
  },

  renderHTML({ node }) {
    return renderHtmlBlock(node.attrs.html as string);
  },
});

export function renderHtmlBlock(html: string, doc: Document = document): HTMLElement {
  const dom = doc.createElement('div');
  dom.setAttribute(HTML_BLOCK_ATTRIBUTE, html);
  dom.setAttribute('contenteditable', 'false');
  dom.className = 'html-block';
  const shown = safeFragment(html, doc);
  if (showsSomething(shown)) dom.appendChild(shown);
  else {
    dom.classList.add('html-block--source');
    const code = doc.createElement('code');
    code.textContent = html;
    dom.appendChild(code);
  }
  return dom;
}

function showsSomething(fragment: DocumentFragment): boolean {
  return (fragment.textContent ?? '').trim() !== '' || fragment.querySelector('img, hr') !== null;
}

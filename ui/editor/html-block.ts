import { Node } from '@tiptap/core';
import { HTML_BLOCK_ATTRIBUTE } from '../markdown/html-blocks';
import { safeFragment } from './safe-html';


/**
 * A block of HTML as the file holds it (`<div align="center">…</div>`,
 * `<details>`): never rewritten, shown rendered through the sanitiser. HTML that
 * shows nothing on its own (a lone `<div>` or `</details>` around Markdown) is
 * shown as its source, so it can be seen and deleted; a line of `<br>` shows as the breaks.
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
  return (fragment.textContent ?? '').trim() !== '' || fragment.querySelector('img, hr, br') !== null;
}

import { isAllowedAddress } from './link-address';

/**
 * HTML written in a document, made safe to show inside the editor: an allow-list
 * of elements and attributes, no scripts, no event handlers, no styles, no
 * frames or forms. Links lose their address (a click must not take the page
 * away); the address stays readable as the title. Parsed in an inert template,
 * so nothing in it loads or runs while it is being cleaned.
 */
const KEPT = new Set([
  'a', 'abbr', 'b', 'bdi', 'bdo', 'big', 'blockquote', 'br', 'caption', 'center', 'cite', 'code', 'col', 'colgroup',
  'dd', 'del', 'details', 'dfn', 'div', 'dl', 'dt', 'em', 'figcaption', 'figure', 'font', 'h1', 'h2', 'h3', 'h4', 'h5',
  'h6', 'hr', 'i', 'img', 'ins', 'kbd', 'li', 'mark', 'ol', 'p', 'picture', 'pre', 'q', 'rp', 'rt', 'ruby', 's', 'samp',
  'section', 'small', 'span', 'strike', 'strong', 'sub', 'summary', 'sup', 'table', 'tbody', 'td', 'tfoot', 'th',
  'thead', 'time', 'tr', 'tt', 'u', 'ul', 'var', 'wbr',
]);

/** Elements dropped with everything inside them; any other unknown element keeps its content. */
const DROPPED = new Set([
  'script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'template', 'noscript', 'textarea',
  'form', 'input', 'button', 'select', 'option', 'link', 'meta', 'base', 'svg', 'math', 'audio', 'video', 'source',
  'track', 'canvas', 'dialog', 'portal', 'title', 'head',
]);

const ATTRIBUTES = new Set(['align', 'alt', 'title', 'width', 'height', 'colspan', 'rowspan', 'open', 'lang', 'dir', 'datetime', 'start', 'type', 'valign']);

/** A task item's state as the editor writes task lists as HTML: shown as a box, so it is not lost to sight. */
const TASK_STATE = /^(?:true|false)$/;

export function safeFragment(html: string, doc: Document = document): DocumentFragment {
  const template = doc.createElement('template');
  template.innerHTML = html;
  const out = doc.createDocumentFragment();
  copyChildren(template.content, out, doc);
  return out;
}

function copyChildren(from: Node, to: Node, doc: Document): void {
  from.childNodes.forEach((child) => {
    if (child.nodeType === 3) to.appendChild(doc.createTextNode(child.nodeValue ?? ''));
    if (child.nodeType !== 1) return;
    const el = child as Element;
    const name = el.localName;
    if (DROPPED.has(name)) return;
    if (!KEPT.has(name)) return copyChildren(el, to, doc);
    const copy = doc.createElement(name === 'a' ? 'span' : name);
    for (const attr of Array.from(el.attributes)) {
      if (ATTRIBUTES.has(attr.name)) copy.setAttribute(attr.name, attr.value);
    }
    const checked = el.getAttribute('data-checked');
    if (name === 'li' && checked !== null && TASK_STATE.test(checked)) copy.setAttribute('data-checked', checked);
    if (name === 'a') {
      copy.className = 'html-link';
      const href = el.getAttribute('href');
      if (href && isAllowedAddress(href)) copy.setAttribute('title', href);
    }
    if (name === 'img') {
      const src = el.getAttribute('src');
      if (src && isAllowedAddress(src)) copy.setAttribute('src', src);
      copy.setAttribute('referrerpolicy', 'no-referrer');
      copy.setAttribute('loading', 'lazy');
    }
    copyChildren(name === 'template' ? (el as HTMLTemplateElement).content : el, copy, doc);
    to.appendChild(copy);
  });
}

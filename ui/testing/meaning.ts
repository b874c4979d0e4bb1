/**
 * What an HTML rendering means to a reader, as a comparable string: the block
 * structure, and for each character of text the formatting that covers it.
 * Nesting of inline elements, white space runs, marks on white space, tight or
 * loose list paragraphs and attributes nobody sees are all forgotten.
 * Used by tests to compare renderings of a file before and after a save.
 */
export function meaningOf(html: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  const out: string[] = [];
  let runMarks = '';
  let runText = '';
  const flush = () => {
    if (runText) out.push(runMarks ? `{${runMarks}}${runText}` : runText);
    runText = '';
  };
  const text = (value: string, marks: string[]) => {
    for (const ch of value.replace(/\s+/g, ' ')) {
      const key = ch === ' ' ? '' : marks.join(',');
      if (key !== runMarks) {
        flush();
        runMarks = key;
      }
      runText += ch;
    }
  };
  const token = (value: string) => {
    flush();
    runMarks = '';
    out.push(value);
  };

  const walk = (node: Node, marks: string[]) => {
    if (node.nodeType === 3) return text(node.nodeValue ?? '', marks);
    if (node.nodeType !== 1) return;
    const el = node as HTMLElement;
    const name = el.nodeName.toLowerCase();
    const children = () => el.childNodes.forEach((child) => walk(child, marks));
    const withMark = (mark: string) => {
      const next = marks.includes(mark) ? marks : [...marks, mark].sort();
      el.childNodes.forEach((child) => walk(child, next));
    };
    switch (name) {
      case 'em':
      case 'i':
        return withMark('em');
      case 'strong':
      case 'b':
        return withMark('strong');
      case 'del':
      case 's':
      case 'strike':
        return withMark('del');
      case 'u':
      case 'mark':
      case 'code':
        if (name === 'code' && el.parentElement?.nodeName === 'PRE') break;
        return withMark(name);
      case 'a':
        if (el.classList.contains('wikilink')) return withMark(`wiki:${el.getAttribute('data-target') ?? ''}`);
        return el.hasAttribute('href') ? withMark(`a:${el.getAttribute('href')}`) : children();
      case 'img':
        return token(`<img ${el.getAttribute('src') ?? ''} "${el.getAttribute('alt') ?? ''}" "${el.getAttribute('title') ?? ''}">`);
      case 'br':
        return token('<br>');
      case 'label':
      case 'input':
      case 'colgroup':
      case 'col':
        return; // the editor's task checkbox and table widths
      case 'div':
        if (el.hasAttribute('data-html-block')) return token(`<html ${JSON.stringify(el.getAttribute('data-html-block'))}>`);
        return children();
      case 'span':
        if (el.hasAttribute('data-html-token')) return token(`<token ${JSON.stringify(el.getAttribute('data-html-token'))}>`);
        return children();
      case 'thead':
      case 'tbody':
        return children();
      case 'p':
        if (el.parentElement && /^(LI|TD|TH)$/.test(el.parentElement.nodeName)) {
          text(' ', marks);
          children();
          return text(' ', marks);
        }
        break;
    }
    let open = name;
    if (name === 'ol' && el.getAttribute('start') && el.getAttribute('start') !== '1') open += ` start=${el.getAttribute('start')}`;
    if (name === 'ol' && el.getAttribute('type')) open += ` type=${el.getAttribute('type')}`;
    if (name === 'ul' && el.getAttribute('data-type') === 'taskList') open += ' tasks';
    if (name === 'li' && el.getAttribute('data-type') === 'taskItem') open += ` checked=${el.getAttribute('data-checked') === 'true'}`;
    if (name === 'pre') {
      const code = el.firstElementChild;
      open += ` ${code?.getAttribute('class') ?? ''}`;
      token(`<${open}>${JSON.stringify(el.textContent)}</${name}>`);
      return;
    }
    token(`<${open}>`);
    children();
    token(`</${name}>`);
  };
  template.content.childNodes.forEach((child) => walk(child, []));
  flush();
  return out
    .join('')
    .replace(/ *(<\/?(?:p|h\d|li|ul|ol|blockquote|table|tr|td|th|hr)\b[^>]*>) */g, '$1')
    .trim();
}

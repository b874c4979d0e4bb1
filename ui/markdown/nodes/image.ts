import type { Tokens } from 'marked';
import { pictureMarkdown } from '../markdown-text';
import type { MarkdownType } from './markdown-type';
import { attributeValue, cleanUrl, pictureText, plainAttribute } from './reading';
import { attrText } from './writing';

export const image: MarkdownType = {
  name: 'image',
  read: {
    inline: {
      image: (b, t, run, marks) => {
        const token = t as Tokens.Image;
        const src = cleanUrl(token.href);
        const alt = pictureText(token);
        if (src === null) return run.text(alt, marks);
        const attrs = { src: attributeValue(plainAttribute(src)), alt: attributeValue(alt), title: null as unknown };
        if (token.title) attrs.title = attributeValue(plainAttribute(token.title));
        run.leaf(b.node('image', attrs), marks);
      },
    },
  },
  write: {
    inline: (_w, node) =>
      pictureMarkdown({
        src: String(node.attrs.src ?? ''),
        alt: String(node.attrs.alt ?? ''),
        title: attrText(node.attrs.title),
        width: attrText(node.attrs.width),
      }),
  },
  rewrite: { by: 'paragraph' },
  paste: { none: 'with links' },
  dialect: { none: 'one form; sized pictures as <img>' },
  dom: {},
};

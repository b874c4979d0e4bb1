import type { Tokens } from 'marked';
import { locateChildren, registerKind, solid, writeBlock, writeChildren } from './block';

const PREFIX = /^ {0,3}> ?/;

registerKind('quote', {
  write(source, node, context) {
    const token = source.token as Tokens.Blockquote;
    const tokens = solid(token.tokens);
    if (tokens.length !== source.node.childCount) return undefined;
    // Lazy lines (no ">") are taken as they stand.
    const inner = source.lines.map((line) => line.replace(PREFIX, ''));
    const children = locateChildren(source.node, inner, tokens);
    if (!children) return undefined;
    const prefix = PREFIX.exec(source.lines[0])?.[0].replace(/^ +/, '') || '> ';
    const body = writeChildren(children, node, inner, {
      gap: [''],
      write: (child, opened) => writeBlock(opened?.source, child, context),
    });
    return body.map((line) => {
      if (line.from !== undefined) return { text: source.lines[line.from], from: line.from };
      return { text: line.text === '' ? prefix.trimEnd() : prefix + line.text };
    });
  },
});

import type { Tokens } from 'marked';
import { registerKind } from './block';

const FENCE = /^( {0,3})(`{3,}|~{3,})(.*)$/;

/** A code block keeps its fence (characters, length, info string) or its indentation. */
registerKind('code', {
  write(source, node) {
    const token = source.token as Tokens.Code;
    const code = node.textContent;
    const language = (node.attrs.language as string | null) ?? '';
    const lines = code.split('\n');
    if (token.codeBlockStyle === 'indented') {
      if (language || code === '' || lines[0].trim() === '' || lines[lines.length - 1].trim() === '') return undefined;
      return lines.map((line) => (line === '' ? { text: '' } : { text: `    ${line}` }));
    }
    const open = FENCE.exec(source.lines[0]);
    if (!open || open[1] !== '') return undefined;
    const info = open[3].trim().match(/^\S*/)?.[0] ?? '';
    if (info !== language) return undefined;
    const fence = open[2];
    const closes = new RegExp(`^ {0,3}${fence[0] === '`' ? '`' : '~'}{${fence.length},}[ \\t]*$`);
    if (lines.some((line) => closes.test(line))) return undefined;
    const last = source.lines[source.lines.length - 1];
    const close = source.lines.length > 1 && closes.test(last) ? last : fence;
    const body = code === '' ? [] : lines;
    return [{ text: source.lines[0], from: 0 }, ...body.map((text) => ({ text })), { text: close }];
  },
});

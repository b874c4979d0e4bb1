import { Lexer } from 'marked';
import { afterAll, describe, expect, it } from 'vitest';
import { headlessEditor } from '../../testing/headless-editor';
import { looksLikeMarkdown } from '../clipboard';
import { marked } from '../markdown-to-html';
import { readTokens } from '../token-to-node';
import { kindNamed } from '../rewrite/block';
import '../rewrite';
import { markdownTypeNamed, markdownTypes } from '.';

const editor = headlessEditor();
afterAll(() => editor.destroy());

/** The parts a type has, and what is wrong with them. */
function faults(name: string): string[] {
  const type = markdownTypeNamed.get(name);
  if (!type) return ['no module in nodes/'];
  const out: string[] = [];
  const known = (by: string) => markdownTypeNamed.has(by) || /\(\w+\.ts\)$/.test(by);
  const read = type.read;
  if ('by' in read) {
    if (!known(read.by)) out.push(`read by unknown ${read.by}`);
  } else if (Object.keys({ ...read.block, ...read.inline, ...read.mark }).length === 0 && name !== 'doc') out.push('reads no token');
  if (!('block' in type.write || 'inline' in type.write || 'mark' in type.write || ('by' in type.write && known(type.write.by)))) out.push('no writer');
  if (typeof type.rewrite === 'string') {
    if (type.rewrite !== 'fresh' && !kindNamed(type.rewrite)) out.push(`no rewrite kind ${type.rewrite}`);
  } else if (!known(type.rewrite.by)) out.push(`rewritten by unknown ${type.rewrite.by}`);
  if ('none' in type.paste ? !type.paste.none : !type.paste.block && !type.paste.inline) out.push('no paste pattern nor reason');
  if ('none' in type.dialect ? !type.dialect.none : type.dialect.keys.length === 0) out.push('no dialect facts nor reason');
  if (!type.dom) out.push('no DOM names');
  const attrs = (editor.schema.nodes[name] ?? editor.schema.marks[name])?.spec.attrs ?? {};
  for (const attr of type.presentation ?? []) if (!(attr in attrs)) out.push(`presentation names unknown attribute ${attr}`);
  return out;
}

describe('one module per node and mark type', () => {
  it('every node and mark type of the schema has all its parts', () => {
    const types = [...Object.keys(editor.schema.nodes), ...Object.keys(editor.schema.marks)];
    const missing = Object.fromEntries(types.map((name) => [name, faults(name)]).filter(([, f]) => f.length > 0));
    expect(missing).toEqual({});
    // And no module stands for a type the editor does not have.
    expect(markdownTypes.map((t) => t.name).filter((name) => !types.includes(name))).toEqual([]);
  });

  it('a type that forgets a part fails the walk', () => {
    const paragraph = markdownTypeNamed.get('paragraph')!;
    const saved = paragraph.rewrite;
    try {
      (paragraph as { rewrite: unknown }).rewrite = 'nothing-of-the-kind';
      expect(faults('paragraph')).toEqual(['no rewrite kind nothing-of-the-kind']);
    } finally {
      (paragraph as { rewrite: unknown }).rewrite = saved;
    }
  });

  it('the token table reads every token the lexer makes', () => {
    const seen = { block: new Set<string>(), inline: new Set<string>() };
    const walk = (tokens: { type: string; tokens?: unknown[]; items?: unknown[]; header?: unknown[]; rows?: unknown[][] }[], inline: boolean) => {
      for (const t of tokens) {
        seen[inline ? 'inline' : 'block'].add(t.type);
        const cells = [...(t.header ?? []), ...(t.rows ?? []).flat()] as { tokens: never[] }[];
        for (const cell of cells) walk(cell.tokens, true);
        for (const item of (t.items ?? []) as { tokens: never[] }[]) walk(item.tokens, false);
        if (t.tokens) walk(t.tokens as never[], inline || !['blockquote', 'footnoteDefinition', 'list_item'].includes(t.type));
      }
    };
    const sample = [
      '# h', 'p *e* **s** ~~d~~ `c` [l](u) ![i](p) <kbd>k</kbd> \\* [[w]] ==h== [^1] $x$ a  \nb', '> q', '- a\n- [ ] b', '1. a',
      '```\nc\n```', '$$\nx\n$$', '```math\nx\n```', '---', '| a |\n|---|\n| b |', '<div>h</div>', '[^1]: n', '[r]: /u', '> [!NOTE]\n> n',
    ].join('\n\n');
    walk(new Lexer(marked.defaults).lex(sample) as unknown as never[], false);
    const read = readTokens();
    const inline = new Set([...read.inline, ...read.mark]);
    // Text in a tight item or a quote's lazy line is a block token that holds inline ones.
    expect([...seen.block].filter((t) => !read.block.includes(t) && !inline.has(t))).toEqual([]);
    expect([...seen.inline].filter((t) => !inline.has(t) && !read.block.includes(t))).toEqual([]);
  });

  it('the paste patterns come from the types', () => {
    expect(['# h', '- a', '> [!NOTE]', '$$', 'a $x^2$ b', '| a | b |', '[^1]: n'].filter((text) => !looksLikeMarkdown(text))).toEqual([]);
    expect(['costs $5 and $6', 'plain words', 'a * b'].filter((text) => looksLikeMarkdown(text))).toEqual([]);
  });
});

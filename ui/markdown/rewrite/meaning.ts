import { DOMParser as ProseMirrorDOMParser, type Mark, type Node as ProseMirrorNode, type ParseOptions, type Schema } from '@tiptap/pm/model';
import { renderBlock } from '../html-fallback';
import { topLevelNodes } from '../html-reading';
import { markdownTypeNamed } from '../nodes';
import { blockToNodes } from '../token-to-node';
import { lex, type Links } from './block';

/**
 * The editor's nodes for a piece of Markdown, read as a file's blocks are opened:
 * each block through the token table, or through its HTML where the table cannot
 * build it. `links` are the file's link definitions.
 */
export function readMarkdown(schema: Schema, text: string, links: Links): ProseMirrorNode[] {
  const tokens = lex(text, links);
  return tokens.flatMap((token) => blockToNodes(schema, token) ?? readThroughHtml(schema, renderBlock(token, tokens)));
}

function readThroughHtml(schema: Schema, html: string): ProseMirrorNode[] {
  const template = document.createElement('template');
  template.innerHTML = html;
  const parsed = ProseMirrorDOMParser.fromSchema(schema).parse(template.content, { topOpen: true } as ParseOptions);
  return topLevelNodes(schema, parsed.content);
}

/**
 * What nodes mean, as a string two readings can be compared by: their types, the
 * attributes that carry meaning (each type names those that do not), their marks
 * and their text. Text is compared character by character under its marks, so
 * where a text node happens to be split does not count.
 */
export function meaningOf(nodes: readonly ProseMirrorNode[]): string {
  return content(nodes);
}

/**
 * A test of Markdown for `nodes`: whether a text, read again, is those nodes (up to
 * how things are written), or else reads as `sound` does, a text known to stand
 * for them as well as Markdown can (the writer's own form of them).
 */
export function readsAs(nodes: readonly ProseMirrorNode[], links: Links, sound: () => string): (text: string) => boolean {
  const schema = nodes[0].type.schema;
  const meaning = meaningOf(nodes);
  let soundMeaning: string | undefined;
  return (text) => {
    const read = meaningOf(readMarkdown(schema, text, links));
    if (read === meaning) return true;
    soundMeaning ??= meaningOf(readMarkdown(schema, sound(), links));
    return read === soundMeaning;
  };
}

function content(nodes: Iterable<ProseMirrorNode>): string {
  const parts: string[] = [];
  let marks: string | undefined;
  let text = '';
  const flush = () => {
    if (marks !== undefined) parts.push(`${marks}${JSON.stringify(text)}`);
    marks = undefined;
    text = '';
  };
  for (const node of nodes) {
    if (node.isText) {
      const key = marksKey(node.marks);
      if (key !== marks) flush();
      marks = key;
      text += node.text;
      continue;
    }
    flush();
    const children: ProseMirrorNode[] = [];
    node.forEach((child) => children.push(child));
    parts.push(`${node.type.name}${attrsKey(node.type.name, node.attrs)}${marksKey(node.marks)}(${content(children)})`);
  }
  flush();
  return parts.join(' ');
}

function marksKey(marks: readonly Mark[]): string {
  return marks.length === 0 ? '' : `<${marks.map((mark) => mark.type.name + attrsKey(mark.type.name, mark.attrs)).join(',')}>`;
}

function attrsKey(type: string, attrs: Record<string, unknown>): string {
  const presentation = markdownTypeNamed.get(type)?.presentation ?? [];
  const meaningful = Object.keys(attrs)
    .filter((name) => !presentation.includes(name))
    .sort()
    .map((name) => [name, attrs[name]]);
  return meaningful.length === 0 ? '' : JSON.stringify(meaningful);
}

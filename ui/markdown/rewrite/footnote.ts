import type { Token } from 'marked';
import { lex, locateChildren, registerKind, solid, writeBlock, writeChildren, type Line } from './block';
import { splitDefinition } from '../footnote-syntax';

const INDENTED = /^(?: {4}|\t)/;

/**
 * A footnote definition, `[^label]: …`: a container like a quote. The label line
 * and every line the edit did not touch stay as written; a line written anew
 * continues the first paragraph with that paragraph's own indentation, and any
 * later block with the indentation the definition's blocks already use.
 */
registerKind('footnote', {
  write(source, node, context) {
    const split = splitDefinition(source.lines.join('\n'));
    if (!split) return undefined;
    // Lazy lines continue a paragraph whatever their few leading spaces; taken off
    // so an untouched line compares equal to the same words written again.
    const inner = split.body.map((line, i) => (i > 0 && !INDENTED.test(source.lines[i]) ? line.replace(/^ {1,3}/, '') : line));
    const tokens = solid(lex(inner.join('\n'), context.links));
    const opened = solid((source.token as Token & { tokens: Token[] }).tokens);
    if (tokens.length !== source.node.childCount || tokens.map((t) => t.type).join() !== opened.map((t) => t.type).join()) return undefined;
    const children = locateChildren(source.node, inner, tokens);
    if (!children) return undefined;

    const whiteOf = (line: string | undefined) => (line === undefined ? '' : /^[ \t]*/.exec(line)![0]);
    const blockIndent = whiteOf(source.lines.find((line, i) => i > 0 && line.trim() !== '' && INDENTED.test(line))) || '    ';
    const firstEnd = children[0].end;
    const lazyIndent = firstEnd > 1 && node.firstChild?.type.name === 'paragraph' ? whiteOf(source.lines[1]) : blockIndent;

    let firstCount = 0;
    const body = writeChildren(children, node, inner, {
      gap: [''],
      write: (child, openedChild) => {
        const lines = writeBlock(openedChild?.source, child, context);
        if (child === node.firstChild) firstCount = lines.length;
        return lines;
      },
    });
    if (node.firstChild && children[0].source.node === node.firstChild) firstCount = firstEnd;
    return body.map((line, i): Line => {
      // The label stays on the first line, whichever block now begins the definition.
      if (i === 0) return line.from === 0 ? { text: source.lines[0], from: 0 } : { text: split.open + line.text };
      if (line.from !== undefined && line.from > 0) return { text: source.lines[line.from], from: line.from };
      if (line.text === '') return { text: '' };
      return { text: (i < firstCount && firstCount > 0 ? lazyIndent : blockIndent) + line.text };
    });
  },
});

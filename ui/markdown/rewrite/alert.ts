import { lex, kindNamed, registerKind, solid, type Line } from './block';

const MARKER_LINE = /^ {0,3}> ?\[!(?:NOTE|TIP|IMPORTANT|WARNING|CAUTION)\][ \t]*$/i;

/**
 * An alert is a quote whose first line is its marker: that line is written back
 * as it stands, the rest as the quote it is.
 */
registerKind('alert', {
  write(source, node, context) {
    const [marker, ...rest] = source.lines;
    if (!MARKER_LINE.test(marker) || rest.length === 0) return undefined;
    const tokens = solid(lex(rest.join('\n'), context.links));
    const quote = node.type.schema.nodes.blockquote;
    if (tokens.length !== 1 || tokens[0].type !== 'blockquote') return undefined;
    const written = kindNamed('quote')?.write(
      { node: quote.create(null, source.node.content), token: tokens[0], lines: rest },
      quote.create(null, node.content),
      context,
    );
    if (!written) return undefined;
    const lines: Line[] = [{ text: marker, from: 0 }];
    for (const line of written) lines.push(line.from === undefined ? { text: line.text } : { text: line.text, from: line.from + 1 });
    return lines;
  },
});

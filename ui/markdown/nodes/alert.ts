import type { Tokens } from 'marked';
import type { Builder } from '../token-to-node';
import type { MarkdownType } from './markdown-type';

/** GitHub's alert kinds. */
export const ALERT_KINDS = ['NOTE', 'TIP', 'IMPORTANT', 'WARNING', 'CAUTION'] as const;

/** The marker alone on a quote's first line, as GitHub reads it. */
export const ALERT_MARKER_LINE = /^ {0,3}> ?\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\][ \t]*\n/i;

/** The attribute holding the kind as written, which the view and its styles read too. */
export const ALERT_DOM = { kind: 'data-alert' } as const;

/**
 * A quote whose first line is `> [!NOTE]` (or TIP, IMPORTANT, WARNING, CAUTION),
 * as an alert holding the quote's blocks after the marker; undefined for any other quote.
 */
export function alertOf(b: Builder, token: Tokens.Blockquote): ReturnType<Builder['blocks']> | undefined {
  const m = ALERT_MARKER_LINE.exec(token.raw);
  const first = token.tokens[0];
  if (!m || !b.schema.nodes.alert || first?.type !== 'paragraph') return undefined;
  const blocks = b.blocks(token.tokens);
  const paragraph = blocks[0];
  const marker = `[!${m[1]}]`;
  const text = paragraph?.firstChild;
  // The marker is plain text followed by the soft line break, folded to a space.
  if (!text?.isText || text.marks.length > 0 || !text.text!.startsWith(marker)) return undefined;
  const rest = paragraph.content.cut(marker.length + (text.text!.length > marker.length ? 1 : 0));
  const content = rest.size > 0 ? [paragraph.copy(rest), ...blocks.slice(1)] : blocks.slice(1);
  return [b.container('alert', { kind: m[1] }, content)];
}

/** A GitHub alert: `> [!NOTE]` on a line of its own, then the quote's text. */
export const alert: MarkdownType = {
  name: 'alert',
  read: { by: 'blockquote' },
  write: {
    block: (w, node) => {
      const body = w.children(node).replace(/\n+$/, '');
      const lines = `[!${node.attrs.kind}]\n${body}`;
      return lines.replace(/^/gm, '> ').replace(/^> $/gm, '>');
    },
  },
  rewrite: 'alert',
  paste: { block: / {0,3}> ?\[!(?:NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]/i },
  dialect: { none: 'the marker as written' },
  dom: ALERT_DOM,
};

import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { markdownTypes } from '../nodes';
import { kindNamed, lex, registerKind, solid, useKinds, writeBlock, type Context } from './block';
import './alert';
import './code';
import './footnote';
import './html-table';
import './inline';
import './list';
import './quote';
import './table';

export type { Context } from './block';

// A table read from the file's HTML is written back as HTML; one read from a pipe table, as one.
registerKind('table', {
  write: (source, node, context) => kindNamed(source.token.type === 'html' ? 'html-table' : 'pipe-table')!.write(source, node, context),
});

// Each node type is written again by the kind it names.
useKinds(markdownTypes.flatMap((type) => (typeof type.rewrite === 'string' && type.rewrite !== 'fresh' ? [[type.name, type.rewrite] as [string, string]] : [])));

/**
 * An edited block of the opened file written again: only what changed inside it
 * is written anew (see README.md). `text` is the block as the file held it, with
 * "\n" line breaks and no blank lines after it. Undefined when the block's text
 * does not read as one block, so the caller converts the node instead.
 */
export function rewriteBlock(opened: ProseMirrorNode, text: string, node: ProseMirrorNode, context: Context): string | undefined {
  const tokens = solid(lex(text, context.links));
  if (tokens.length !== 1) return undefined;
  const lines = writeBlock({ node: opened, token: tokens[0], lines: text.split('\n') }, node, context);
  return lines.map((line) => line.text).join('\n');
}

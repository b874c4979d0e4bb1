import type { Mark, Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Token, TokenizerAndRendererExtension } from 'marked';
import type { Dialect } from '../file-dialect';
import type { MarkdownWriter, MarkEntry } from '../node-to-markdown';
import type { Builder, InlineAt, InlineRun } from '../token-to-node';

/** Makes the nodes of a block token. */
export type BlockReader = (b: Builder, token: Token) => ProseMirrorNode[];
/** Adds an inline token's content to the run it stands in. */
export type InlineReader = (b: Builder, token: Token, run: InlineRun, marks: readonly Mark[], at: InlineAt) => void;
/** The mark a token puts around its inner tokens. */
export type MarkReader = (b: Builder, token: Token) => Mark | null;

export type BlockWriter = (w: MarkdownWriter, node: ProseMirrorNode) => string;
export type InlineWriter = (w: MarkdownWriter, node: ProseMirrorNode, next: ProseMirrorNode | undefined) => string;

/** A part another type does for this one: a list item is read and written by its list. */
export interface ByParent {
  by: string;
}

/** A part this type has not, and why (a cell has no paste pattern of its own). */
export interface None {
  none: string;
}

/** The rewrite kinds (rewrite/): how an edit inside a block is written locally. */
export type RewriteKind = 'inline' | 'heading' | 'code' | 'quote' | 'alert' | 'list' | 'table' | 'footnote';

/** What the file's own text shows of how it writes this type, for what is written anew. */
export interface DialectFacts {
  /** The `Dialect` keys the writer takes for this type. */
  keys: readonly (keyof Dialect)[];
  /** Notes a top-level token's form (cheap: its first line). */
  see?: (token: Token, dialect: Dialect) => void;
  /** Notes the form from the file's whole text, once a new block needs it. */
  seeText?: (text: string, dialect: Dialect) => void;
}

/**
 * Everything one node or mark type needs to be opened, shown, edited, saved,
 * pasted and copied as Markdown. Every part is required: a type without one says
 * whose it is (`by`) or why it has none (`none`).
 */
export interface MarkdownType {
  /** The node or mark type's name in the editor's schema. */
  name: string;
  /** marked's tokens it is made of, by token type. */
  read: { block?: Record<string, BlockReader>; inline?: Record<string, InlineReader>; mark?: Record<string, MarkReader> } | ByParent;
  write: { block: BlockWriter } | { inline: InlineWriter } | { mark: MarkEntry } | ByParent;
  /** How an edit inside it is written: by a rewrite kind, written anew whole (`fresh`), or by its parent's. */
  rewrite: RewriteKind | 'fresh' | ByParent;
  /** What in pasted plain text shows it is Markdown: a pattern at a line's start or anywhere. */
  paste: { block?: RegExp; inline?: RegExp } | None;
  dialect: DialectFacts | None;
  /** DOM attribute names and classes the HTML and the view share with the converters. */
  dom: Readonly<Record<string, string>>;
  /**
   * Attributes that do not change what it means: how the file wrote it (a hard
   * break's backslash or `<br>`, a formula's delimiters) or what Markdown cannot
   * hold (a link's target). Two readings that differ only there mean the same;
   * every other attribute carries meaning.
   */
  presentation?: readonly string[];
  /** The lexer's own syntax for it, where CommonMark and GitHub's tables have none (a wiki link, math). */
  syntax?: readonly TokenizerAndRendererExtension[];
}

export const NO_DIALECT: None = { none: 'written one way' };
export const PASTED_WITH_PARENT: None = { none: 'pasted as part of its parent' };

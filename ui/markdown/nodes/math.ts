import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { TokenizerAndRendererExtension, Tokens } from 'marked';
import { escapeHtml } from '../escape-html';
import type { MarkdownType } from './markdown-type';

/**
 * Math as GitHub reads it: `$…$` and `` $`…`$ `` in text, `$$…$$` in text or as a
 * block, and ```` ```math ```` fences. The TeX is kept exactly as written, with its
 * delimiters, so a formula is written back byte for byte unless its TeX is edited.
 */
export interface MathToken extends Tokens.Generic {
  type: 'mathInline' | 'mathBlock';
  raw: string;
  tex: string;
  /** The delimiters as written: raw is open + tex + close. */
  open: string;
  close: string;
}

/** The attributes the page's HTML, the view and its styles share. */
export const MATH_DOM = { inline: 'data-math-inline', block: 'data-math-block', tex: 'data-tex', open: 'data-open', close: 'data-close' } as const;

// An opening "$" not followed by white space, a closing one not preceded by it nor
// followed by a digit: "$5 and $6" is prices, not math.
const INLINE = /^\$(?![\s$])((?:\\[\s\S]|[^\\$\n])*?)(?<![\s\\])\$(?![0-9])/;
const INLINE_CODE = /^\$`([^`\n]+?)`\$/;
const INLINE_DISPLAY = /^\$\$(?!\$)((?:\\[\s\S]|[^\\$])+?)\$\$(?!\$)/;
const BLOCK_DOLLARS = /^( {0,3}\$\$)((?:\\[\s\S]|[^\\$])*?)(\$\$[ \t]*)(?:\n|$)/;
const FENCE_OPEN = /^( {0,3})(`{3,}|~{3,})[ \t]*math[ \t]*\n/;

/** An inline formula's parts as the reader finds them at the start of `src`. */
function inlineFormula(src: string): Pick<MathToken, 'raw' | 'tex' | 'open' | 'close'> | undefined {
  if (src[0] !== '$') return undefined;
  let m = INLINE_CODE.exec(src);
  if (m) return { raw: m[0], tex: m[1], open: '$`', close: '`$' };
  m = INLINE_DISPLAY.exec(src);
  if (m) return { raw: m[0], tex: m[1], open: '$$', close: '$$' };
  m = INLINE.exec(src);
  if (m && m[1]) return { raw: m[0], tex: m[1], open: '$', close: '$' };
  return undefined;
}

/**
 * The inline formula that a text's last "$" closes, as the reader would read the
 * text once written: where it starts and its parts; null when that "$" closes
 * none (`$5 and $` is a price and the start of another). For math typed as text.
 */
export function formulaEndingText(text: string): { index: number; raw: string; tex: string; open: string; close: string } | null {
  if (!text.endsWith('$')) return null;
  for (let i = text.indexOf('$'); i >= 0 && i < text.length - 1; i = text.indexOf('$', i + 1)) {
    // An escaped dollar is text; one right after another is part of "$$".
    if (text[i - 1] === '\\' || text[i - 1] === '$') continue;
    const found = inlineFormula(text.slice(i));
    if (found && i + found.raw.length === text.length) return { index: i, ...found };
  }
  return null;
}

const mathInlineSyntax: TokenizerAndRendererExtension = {
  name: 'mathInline',
  level: 'inline',
  // Where a "$" may begin one is found by the shared start hook (inline-start.ts).
  tokenizer(src): MathToken | undefined {
    const found = inlineFormula(src);
    return found && { type: 'mathInline', ...found };
  },
  renderer: (token) => mathHtml(token as MathToken, 'span', MATH_DOM.inline),
};

const mathBlockSyntax: TokenizerAndRendererExtension = {
  name: 'mathBlock',
  level: 'block',
  tokenizer(src): MathToken | undefined {
    const dollars = BLOCK_DOLLARS.exec(src);
    if (dollars) {
      // Only a formula on lines of its own: "$$a$$ and text" is a paragraph.
      return { type: 'mathBlock', raw: dollars[0], tex: dollars[2], open: dollars[1], close: dollars[3] };
    }
    const fence = FENCE_OPEN.exec(src);
    if (!fence) return undefined;
    const closing = new RegExp(`^ {0,3}${fence[2][0] === '`' ? '`' : '~'}{${fence[2].length},}[ \\t]*(?:\\n|$)`, 'm');
    const body = src.slice(fence[0].length);
    const end = closing.exec(body);
    if (!end) return undefined;
    const close = end[0];
    const tex = body.slice(0, end.index);
    return { type: 'mathBlock', raw: fence[0] + tex + close, tex, open: fence[0], close };
  },
  renderer: (token) => `${mathHtml(token as MathToken, 'div', MATH_DOM.block)}\n`,
};

function mathHtml(token: MathToken, element: string, flag: string): string {
  const attrs = `${flag}="" ${MATH_DOM.tex}="${escapeHtml(token.tex)}" ${MATH_DOM.open}="${escapeHtml(token.open)}" ${MATH_DOM.close}="${escapeHtml(token.close)}"`;
  return `<${element} ${attrs}>${escapeHtml(token.tex)}</${element}>`;
}

const written = (node: { attrs: Record<string, unknown> }) => `${node.attrs.open}${node.attrs.tex}${node.attrs.close}`;

/**
 * An inline formula as written, but where a digit follows a formula in single
 * dollars: "$x$5" reads as prices, so there it takes GitHub's other form, `` $`x`$5 ``.
 */
function writtenInline(node: ProseMirrorNode, next: ProseMirrorNode | undefined): string {
  const tex = String(node.attrs.tex);
  const beforeDigit = next?.isText === true && /^[0-9]/.test(next.text ?? '');
  if (beforeDigit && node.attrs.open === '$' && node.attrs.close === '$' && !tex.includes('`')) return `$\`${tex}\`$`;
  return written(node);
}

export const mathInline: MarkdownType = {
  name: 'mathInline',
  read: {
    inline: {
      mathInline: (b, t, run, marks) => {
        const { tex, open, close } = t as MathToken;
        run.leaf(b.node('mathInline', { tex, open, close }), marks);
      },
    },
  },
  write: { inline: (_w, node, next) => writtenInline(node, next) },
  rewrite: { by: 'paragraph' },
  paste: { inline: /\$`[^`\n]+`\$|\$(?![\s$])[^$\n]*[^\s\\$]\$(?![0-9])/ },
  dialect: { none: 'the delimiters as written' },
  dom: MATH_DOM,
  syntax: [mathInlineSyntax],
};

export const mathBlock: MarkdownType = {
  name: 'mathBlock',
  read: {
    block: {
      mathBlock: (b, t) => {
        const { tex, open, close } = t as MathToken;
        // The line break after the closing line is the block's, not the formula's.
        return [b.node('mathBlock', { tex, open, close: close.replace(/\n$/, '') })];
      },
    },
  },
  write: { block: (_w, node) => written(node) },
  rewrite: 'fresh',
  paste: { block: / {0,3}(?:\$\$|(?:```|~~~)[ \t]*math[ \t]*$)/ },
  dialect: { none: 'the delimiters as written' },
  dom: MATH_DOM,
  syntax: [mathBlockSyntax],
};

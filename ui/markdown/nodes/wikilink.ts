import type { TokenizerAndRendererExtension, Tokens } from 'marked';
import { startOfMarkers } from '../inline-start';
import { cutsCodeSpan, endsEscaped } from '../inline-syntax';
import { escapeHtml } from '../escape-html';
import type { MarkdownType } from './markdown-type';
import { withMark } from './reading';

/** The element a wiki link is in HTML: its class and the attribute holding its target. */
export const WIKILINK_DOM = { class: 'wikilink', target: 'data-target' } as const;

/** A wiki link as HTML, for a target the bracket form cannot hold and for the page's HTML. */
export function wikilinkHtml(target: string, shown = target): string {
  const t = (text: string) => escapeHtml(text).replace(/\n/g, '&#10;');
  return `<a class="${WIKILINK_DOM.class}" ${WIKILINK_DOM.target}="${t(target)}" href="#">${t(shown)}</a>`;
}

const WIKILINK = /^\[\[([^[\]]+)\]\]/;

interface WikilinkToken extends Tokens.Generic {
  type: 'wikilink';
  raw: string;
  target: string;
  /** The text shown, from `[[Target|shown]]`; the target when none is given. */
  label?: string;
}

const wikilinkSyntax: TokenizerAndRendererExtension = {
  name: 'wikilink',
  level: 'inline',
  // Also where a highlight or a footnote reference may begin: one search per step for all.
  start: startOfMarkers,
  tokenizer(src: string): WikilinkToken | undefined {
    const m = WIKILINK.exec(src);
    if (!m || endsEscaped(m[1]) || cutsCodeSpan(src, m[0].length)) return undefined;
    const bar = m[1].indexOf('|');
    if (bar < 0) return { type: 'wikilink', raw: m[0], target: m[1].trim() };
    const target = m[1].slice(0, bar).trim();
    const label = m[1].slice(bar + 1).trim();
    if (!target || !label) return { type: 'wikilink', raw: m[0], target: m[1].trim() };
    return { type: 'wikilink', raw: m[0], target, label };
  },
  renderer(token) {
    const { target, label } = token as WikilinkToken;
    return `<a class="${WIKILINK_DOM.class}" ${WIKILINK_DOM.target}="${escapeHtml(target)}" href="#">${escapeHtml(label ?? target)}</a>`;
  },
};

/** `[[Target]]` or `[[Target|shown text]]`. */
export const wikilink: MarkdownType = {
  name: 'wikilink',
  read: {
    inline: {
      wikilink: (b, t, run, marks) => {
        const { target, label } = t as Tokens.Generic & { target: string; label?: string };
        const shown = label ?? target;
        run.text(shown, withMark(marks, b.mark('wikilink', { target: target || shown || null })));
      },
    },
  },
  write: {
    mark: {
      open: () => '',
      close: () => '',
      whole: (_w, mark, shownText) => {
        const target = (mark.attrs.target as string | null) || shownText;
        // A target the bracket form cannot hold is written as the element itself.
        if (/[[\]\n]/.test(target) || !target.trim()) return wikilinkHtml(target);
        // Shown text other than the target is written after a bar, when both forms can hold it.
        const shown = shownText.replace(/\s+/g, ' ').trim();
        if (shown && shown !== target && !/[[\]|\n]/.test(shown) && !target.includes('|')) return `[[${target}|${shown}]]`;
        return `[[${target}]]`;
      },
    },
  },
  rewrite: { by: 'paragraph' },
  paste: { none: 'left to its paste rule' },
  dialect: { none: 'one form' },
  dom: WIKILINK_DOM,
  syntax: [wikilinkSyntax],
};

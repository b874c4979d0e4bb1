// The source view: the document's Markdown text in CodeMirror, with GitHub's extensions, its
// own history and search, soft wrap, no line numbers, in the app's colours and monospace font.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { EditorState, type Extension } from '@codemirror/state';
import { drawSelection, EditorView, highlightSpecialChars, keymap, type ViewUpdate } from '@codemirror/view';
import { tags } from '@lezer/highlight';
import './source.css';

/** The colours of Markdown's marks, from the app's own tokens so dark mode follows. */
const highlight = HighlightStyle.define([
  { tag: tags.heading, color: 'var(--text-bright)', fontWeight: '600' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strong, fontWeight: '600' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: [tags.link, tags.url], color: 'var(--accent)' },
  { tag: tags.processingInstruction, color: 'var(--text-muted)' },
  { tag: [tags.monospace, tags.string], color: 'var(--code-string, #3a7a3a)' },
  { tag: [tags.comment, tags.meta], color: 'var(--code-comment, #6b7280)' },
  { tag: [tags.quote], color: 'var(--text-muted)' },
  { tag: [tags.keyword, tags.tagName], color: 'var(--code-keyword, #b4443a)' },
  { tag: [tags.attributeName, tags.labelName], color: 'var(--code-title, #8a6d1f)' },
]);

const theme = EditorView.theme({
  '&': { color: 'var(--text)', backgroundColor: 'transparent', fontSize: '14px' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: 'var(--font-mono)', lineHeight: '1.6' },
  // The formatted sheet's margins: the text starts where the formatted text does.
  '.cm-content': { caretColor: 'var(--text-bright)', padding: '64px 0' },
  '.cm-line': { padding: '0 64px' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--text-bright)' },
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection': { backgroundColor: 'var(--accent-muted)' },
  '.cm-searchMatch': { backgroundColor: 'var(--find-match)' },
  '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: 'var(--find-match-current)' },
  '.cm-selectionMatch': { backgroundColor: 'var(--accent-muted)' },
  '.cm-panels': { backgroundColor: 'var(--bg-surface)', color: 'var(--text)' },
  '.cm-panels-top': { borderBottom: '1px solid var(--border)' },
  '.cm-panels-bottom': { borderTop: '1px solid var(--border)' },
  '.cm-textfield': { backgroundColor: 'var(--bg)', color: 'var(--text)', border: '1px solid var(--border)', borderRadius: 'var(--radius-sm)' },
  '.cm-button': { backgroundImage: 'none', backgroundColor: 'var(--bg-hover)', color: 'var(--text)', border: '1px solid var(--border)', borderRadius: 'var(--radius-sm)' },
});

export interface SourceViewOptions {
  parent: HTMLElement;
  /** After every change of the text. */
  onChange: () => void;
  /** After a change of the selection alone. */
  onSelect?: () => void;
}

/** The extensions of a text with this line ending: the text keeps exactly the bytes it was given. */
function extensions(eol: string, onChange: () => void, onSelect?: () => void): Extension[] {
  return [
    EditorState.lineSeparator.of(eol),
    highlightSpecialChars(),
    history(),
    drawSelection(),
    EditorView.lineWrapping,
    markdown({ base: markdownLanguage }),
    syntaxHighlighting(highlight),
    search({ top: true }),
    highlightSelectionMatches(),
    keymap.of([...searchKeymap, ...historyKeymap, ...defaultKeymap, indentWithTab]),
    EditorView.contentAttributes.of({ spellcheck: 'false', 'aria-label': 'Markdown source' }),
    theme,
    EditorView.updateListener.of((update: ViewUpdate) => {
      if (update.docChanged) onChange();
      else if (update.selectionSet) onSelect?.();
    }),
  ];
}

/** One CodeMirror view, given a new text (and a fresh history) each time the source is shown. */
export class SourceView {
  readonly view: EditorView;
  private readonly onChange: () => void;
  private readonly onSelect?: () => void;
  // CodeMirror counts a line break as one position; the text's offsets count "\r\n" as two.
  private eolExtra = 0;

  constructor({ parent, onChange, onSelect }: SourceViewOptions) {
    this.onChange = onChange;
    this.onSelect = onSelect;
    this.view = new EditorView({ parent, state: EditorState.create({ doc: '', extensions: extensions('\n', onChange, onSelect) }) });
  }

  /** Shows `text`, written with line ending `eol`, with the caret at `caret`. */
  show(text: string, eol: string, caret: number): void {
    this.eolExtra = eol.length - 1;
    const state = EditorState.create({ doc: text, extensions: extensions(eol, this.onChange, this.onSelect) });
    this.view.setState(state);
    this.view.dispatch({ selection: { anchor: this.toView(caret) }, scrollIntoView: true });
  }

  /** Replaces the whole text, keeping the history (the file was read again). */
  replace(text: string): void {
    const doc = this.view.state.doc;
    const caret = this.fromView(this.view.state.selection.main.head);
    this.view.dispatch({ changes: { from: 0, to: doc.length, insert: text } });
    this.view.dispatch({ selection: { anchor: this.toView(caret) } });
  }

  /** The text, with its own line endings. */
  text(): string {
    return this.view.state.sliceDoc();
  }

  /** The length of `text()`, without writing it out. */
  textLength(): number {
    const doc = this.view.state.doc;
    return doc.length + (doc.lines - 1) * this.eolExtra;
  }

  /** The caret, as an offset in `text()`. */
  caret(): number {
    return this.fromView(this.view.state.selection.main.head);
  }

  /** An offset in `text()` for a position in the view. */
  fromView(pos: number): number {
    return this.eolExtra ? pos + (this.view.state.doc.lineAt(pos).number - 1) * this.eolExtra : pos;
  }

  /** A position in the view for an offset in `text()`. */
  toView(offset: number): number {
    const doc = this.view.state.doc;
    if (!this.eolExtra) return Math.max(0, Math.min(offset, doc.length));
    // The line holding it: offsets of a line's start rise by its number's worth of extra characters.
    let lo = 1;
    let hi = doc.lines;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (doc.line(mid).from + (mid - 1) * this.eolExtra <= offset) lo = mid;
      else hi = mid - 1;
    }
    const line = doc.line(lo);
    return Math.min(line.to, Math.max(line.from, offset - (lo - 1) * this.eolExtra));
  }

  /** Puts the caret at text offset `offset` and shows it near the top. */
  moveTo(offset: number, focus = true): void {
    const at = this.toView(offset);
    this.view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: 'start', yMargin: 48 }) });
    if (focus) this.view.focus();
  }

  destroy(): void {
    this.view.destroy();
  }
}

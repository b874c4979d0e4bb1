// The window's switch between the formatted editor and its Markdown text. The text shown is
// what a save would write; going back reads in only what changed, and the whole stretch of
// source editing becomes one undo step of the formatted editor.
import type { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { openedDocument } from '../markdown/document';
import { documentSource, oneStepFrom, readSourceBack, textStateOf, type SourceText, type TextState } from '../markdown/source-text';
import { documentPosAt, sourceOffsetAt } from './caret';
import { SourceView } from './source-view';

export interface SourceModeOptions {
  /** Where the source view goes. */
  parent: HTMLElement;
  /** After every change of the source text. */
  onChange: () => void;
  /** After a change of the selection alone. */
  onSelect?: () => void;
  /** The source was shown or hidden. */
  onToggle: (shown: boolean) => void;
}

export class SourceMode {
  private view: SourceView | null = null;
  private editor: Editor | null = null;
  /** The text as last shown or read back, and the document it stands for. */
  private source: SourceText | null = null;
  /** The document when the source was shown: going back is one step from it. */
  private before: TextState | null = null;
  private reading = false;
  /** Where the caret goes once the view it is in is on screen. */
  private pendingCaret: number | null = null;
  private unsubscribe: (() => void) | null = null;

  constructor(private readonly options: SourceModeOptions) {}

  get shown(): boolean {
    return this.source !== null;
  }

  /**
   * Shows the source of `editor`'s document (`reveal` once it is on screen); throws while
   * the document is still being opened.
   */
  show(editor: Editor): void {
    if (this.shown) return;
    const source = documentSource(editor);
    const caret = sourceOffsetAt(editor.state.doc, editor.state.selection.head, source.markdown, source.written);
    this.view ??= new SourceView({ parent: this.options.parent, onChange: this.options.onChange, onSelect: this.options.onSelect });
    this.view.show(source.markdown, source.eol, caret);
    this.editor = editor;
    this.source = source;
    this.before = textStateOf(editor);
    this.follow(editor);
    this.pendingCaret = caret;
    this.options.onToggle(true);
  }

  /** Reads the text back into the editor and shows the editor, its caret where the source's was. */
  hide(): void {
    const { editor, view, before } = this;
    if (!editor || !view || !before) return;
    // Read straight into the history when nothing was read in since the source was shown: one
    // update of the editor instead of three.
    const untouched = editor.state.doc === before.doc && textStateOf(editor).revision === before.revision;
    const back = this.commit(untouched);
    if (!untouched) oneStepFrom(editor, before);
    this.stopFollowing();
    this.source = null;
    this.before = null;
    this.options.onToggle(false);
    const pos = documentPosAt(editor.state.doc, view.caret(), view.text(), back);
    const selection = TextSelection.near(editor.state.doc.resolve(Math.max(0, Math.min(pos, editor.state.doc.content.size))));
    editor.view.dispatch(editor.state.tr.setSelection(selection));
  }

  /** Once the view now shown is on screen: the focus and the caret in sight. */
  reveal(): void {
    if (this.shown && this.view) {
      this.view.moveTo(this.pendingCaret ?? this.view.caret());
      this.pendingCaret = null;
      return;
    }
    const editor = this.editor;
    if (!editor || editor.isDestroyed) return;
    editor.view.focus();
    editor.view.dispatch(editor.state.tr.scrollIntoView());
  }

  /**
   * Reads the source text into the editor, if it changed, out of the undo history unless
   * `intoHistory` (going back makes it one step): a save, a draft or a count then sees what the source shows. Answers
   * where the document's nodes lie in the text.
   */
  commit(intoHistory = false): ReturnType<typeof readSourceBack>['spans'] {
    const { editor, view, source } = this;
    if (!editor || !view || !source) return [];
    const text = view.text();
    if (text === source.markdown) return source.written;
    this.reading = true;
    try {
      const back = readSourceBack(editor, source, text, { history: intoHistory });
      this.source = { doc: editor.state.doc, markdown: text, written: back.spans, eol: source.eol };
      return back.spans;
    } finally {
      this.reading = false;
    }
  }

  /** Whether the text differs from what it was last shown or read back as. */
  edited(): boolean {
    if (!this.view || !this.source) return false;
    // Asked on every key: a length apart answers without writing out the whole text.
    return this.view.textLength() !== this.source.markdown.length || this.view.text() !== this.source.markdown;
  }

  /** The source text while shown, else null. */
  text(): string | null {
    return this.shown && this.view ? this.view.text() : null;
  }

  get sourceView(): SourceView | null {
    return this.shown ? this.view : null;
  }

  destroy(): void {
    this.stopFollowing();
    this.view?.destroy();
    this.view = null;
  }

  /** The document replaced from elsewhere while the source is shown (its file read again): the text follows. */
  private follow(editor: Editor): void {
    const opened = openedDocument(editor);
    const refresh = () => {
      if (this.reading || !this.source || opened.isOpening() || editor.state.doc === this.source.doc) return;
      try {
        this.source = documentSource(editor);
      } catch {
        return;
      }
      this.before = textStateOf(editor);
      this.view?.replace(this.source.markdown);
    };
    const onTransaction = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      // Once the change is done: a file loaded at once sets what it was read from after its nodes go in.
      if (transaction.docChanged && !this.reading) queueMicrotask(refresh);
    };
    editor.on('transaction', onTransaction);
    const stopOpening = opened.onOpening((opening) => opening || refresh());
    this.unsubscribe = () => {
      editor.off('transaction', onTransaction);
      stopOpening();
    };
  }

  private stopFollowing(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
  }
}

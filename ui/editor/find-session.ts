import type { Editor } from '@tiptap/core';
import { closeHistory } from '@tiptap/pm/history';
import { TextSelection } from '@tiptap/pm/state';
import { revealRange } from './reveal';
import {
  compileQuery,
  findAll,
  findAllInSlices,
  findKey,
  findState,
  firstAtOrAfter,
  QueryError,
  replaceRange,
  replacementFor,
  type FindMeta,
  type FindQuery,
  type Match,
  type SlicedSearch,
} from './find';

export interface FindStatus {
  /** Matches found. */
  total: number;
  /** Index of the current match, -1 when there is none. */
  current: number;
  /** A search is still running. */
  searching: boolean;
  /** Why the query cannot be searched for (an invalid expression). */
  error: string | null;
  /** The last step went past the document's end (1) or its start (-1) and came round; else 0. */
  wrapped: 1 | -1 | 0;
  /** Counts the moves to the next or previous match, so each wrap can be told apart from the last. */
  steps: number;
}

// Typing in a long document pauses the search until the typing does.
const RESEARCH_DELAY_MS = 250;

/**
 * One editor's find and replace: runs searches in slices, keeps the current match,
 * moves between matches and replaces them. The matches live in the editor's state
 * (the find plugin), so the highlights follow every edit.
 */
export class FindSession {
  private query: FindQuery | null = null;
  private running: SlicedSearch | null = null;
  private runningDone: Promise<void> = Promise.resolve();
  private researchTimer: ReturnType<typeof setTimeout> | null = null;
  private error: string | null = null;
  private listeners = new Set<() => void>();
  private selfDispatch = false;
  private wrapped: 1 | -1 | 0 = 0;
  private steps = 0;

  constructor(private readonly editor: Editor) {
    editor.on('update', this.onDocumentChange);
  }

  dispose(): void {
    this.editor.off('update', this.onDocumentChange);
    this.cancel();
    this.listeners.clear();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  status(): FindStatus {
    const { matches, current } = findState(this.editor.state);
    return { total: matches.length, current, searching: this.running !== null, error: this.error, wrapped: this.wrapped, steps: this.steps };
  }

  /** Searches for `query` from the current match or the selection onwards; resolves when done. */
  setQuery(query: FindQuery): Promise<void> {
    // Asked again for what it is searching for or has found: nothing new to do.
    if (this.query && sameQuery(this.query, query)) return this.settled();
    this.query = query;
    return this.search(this.origin(), true);
  }

  /** Forgets the query and its highlights. */
  clear(): void {
    this.query = null;
    this.cancel();
    this.error = null;
    if (findState(this.editor.state).matches.length > 0) this.show([], -1, false);
    this.notify();
  }

  async next(): Promise<void> {
    await this.step(1);
  }

  async previous(): Promise<void> {
    await this.step(-1);
  }

  /** Replaces the current match and moves to the next one. */
  async replace(replacement: string): Promise<void> {
    if (!(await this.upToDate())) return;
    const query = this.query;
    const { matches, current } = findState(this.editor.state);
    const match = matches[current];
    if (!query || !match) return;
    const { state } = this.editor;
    const text = replacementFor(state.doc, match, query, replacement);
    // Each replacement is an undo step of its own, never merged with typing.
    const tr = closeHistory(state.tr);
    replaceRange(tr, match, text);
    this.dispatchOwn(tr);
    await this.search(match.from + text.length, true);
  }

  /** Replaces every match in one step of the editor's history; resolves with how many. */
  async replaceAll(replacement: string): Promise<number> {
    await this.settled();
    const query = this.query;
    if (!query || this.error) return 0;
    const { state } = this.editor;
    const pattern = compileQuery(query);
    if (!pattern) return 0;
    // The matches of the document as it is now, not as they were mapped since.
    const matches = findAll(state.doc, pattern);
    if (matches.length === 0) return 0;
    const tr = closeHistory(state.tr);
    for (let i = matches.length - 1; i >= 0; i -= 1) replaceRange(tr, matches[i], replacementFor(state.doc, matches[i], query, replacement));
    this.dispatchOwn(tr);
    await this.search(0);
    return matches.length;
  }

  /** Resolves when no search is running. */
  async settled(): Promise<void> {
    while (this.running) await this.runningDone;
  }

  /** Resolves when the matches are those of the document as it is. */
  private async upToDate(): Promise<boolean> {
    await this.settled();
    if (findState(this.editor.state).stale && this.query) await this.search(this.origin());
    await this.settled();
    return !findState(this.editor.state).stale;
  }

  private async step(direction: 1 | -1): Promise<void> {
    if (!(await this.upToDate())) return;
    const { matches, current } = findState(this.editor.state);
    if (matches.length === 0) return;
    let index: number;
    if (current < 0) {
      const from = this.editor.state.selection.from;
      index = direction > 0 ? firstAtOrAfter(matches, from) : firstAtOrAfter(matches, from) - 1;
    } else index = current + direction;
    this.wrapped = index >= matches.length ? 1 : index < 0 ? -1 : 0;
    this.steps += 1;
    index = (index + matches.length) % matches.length;
    this.show(matches, index, true);
    this.notify();
  }

  private origin(): number {
    const { matches, current, stale } = findState(this.editor.state);
    return (stale ? undefined : matches[current]?.from) ?? this.editor.state.selection.from;
  }

  private search(origin: number, select = false): Promise<void> {
    this.cancel();
    this.wrapped = 0;
    const query = this.query;
    let pattern: RegExp | null = null;
    this.error = null;
    try {
      pattern = query ? compileQuery(query) : null;
    } catch (error) {
      if (!(error instanceof QueryError)) throw error;
      this.error = error.message;
    }
    if (!pattern) {
      this.show([], -1, false);
      this.notify();
      return Promise.resolve();
    }
    const doc = this.editor.state.doc;
    const running = findAllInSlices(doc, pattern);
    this.running = running;
    this.notify();
    this.runningDone = running.done.then((matches) => {
      if (this.running !== running) return;
      this.running = null;
      // The document moved on while searching: search again once it rests.
      if (this.editor.state.doc !== doc || matches === null) {
        this.scheduleResearch();
        return;
      }
      const index = matches.length === 0 ? -1 : firstAtOrAfter(matches, origin) % matches.length;
      this.show(matches, index, select);
      this.notify();
    });
    return this.runningDone;
  }

  private show(matches: Match[], current: number, select: boolean): void {
    if (this.editor.isDestroyed) return;
    const meta: FindMeta = { matches, current };
    const tr = this.editor.state.tr.setMeta(findKey, meta).setMeta('addToHistory', false);
    const match = matches[current];
    const selecting = select && match;
    if (selecting) tr.setSelection(TextSelection.create(tr.doc, match.from, match.to));
    this.dispatchOwn(tr);
    if (selecting) revealRange(this.editor.view, match.from, match.to);
  }

  private dispatchOwn(tr: Parameters<Editor['view']['dispatch']>[0]): void {
    this.selfDispatch = true;
    try {
      this.editor.view.dispatch(tr);
    } finally {
      this.selfDispatch = false;
    }
  }

  private cancel(): void {
    this.running?.cancel();
    this.running = null;
    if (this.researchTimer !== null) clearTimeout(this.researchTimer);
    this.researchTimer = null;
  }

  private scheduleResearch(): void {
    if (this.researchTimer !== null) clearTimeout(this.researchTimer);
    this.researchTimer = setTimeout(() => {
      this.researchTimer = null;
      if (this.query && !this.editor.isDestroyed) void this.search(this.origin());
    }, RESEARCH_DELAY_MS);
    this.notify();
  }

  private readonly onDocumentChange = () => {
    if (this.selfDispatch || !this.query) return;
    this.running?.cancel();
    this.running = null;
    this.scheduleResearch();
  };

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}

function sameQuery(a: FindQuery, b: FindQuery): boolean {
  return a.text === b.text && a.caseSensitive === b.caseSensitive && a.wholeWord === b.wholeWord && a.regex === b.regex;
}

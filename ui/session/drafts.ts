// The page's side of the drafts journal: while the document has unsaved changes, the host
// gets what changed shortly after each change, even while the person keeps typing (and at
// once when it asks, before a window closes or the app quits), so a crash or a kill loses at
// most that moment. What changed goes as one edit of the draft's Markdown, written from the
// changed blocks alone, so its cost does not grow with the document; the whole Markdown goes
// first, when an edit cannot be written by itself, and once typing pauses (so that the draft
// is again exactly what saving would write).
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { textRevisionOf } from '../markdown/text-revision';
import { DraftMirror, type DraftEdit } from './draft-edits';
import * as host from './host';
import { inputOrder } from './input-order';
import { caretOf } from './untaken-keys';

/** The longest a change waits for its hand-over; later changes do not push it back. */
export const DRAFT_DELAY_MS = 100;
/** Drafting may take at most this share of the page's time, so typing keeps its pace. */
const DRAFT_TIME_SHARE = 0.25;
/** After edits, the whole draft goes again once typing has paused this long. */
export const DRAFT_REBASE_MS = 2000;

export type RecoveryReason = 'crashed' | 'unresponsive' | 'left-behind';

/**
 * `taken`: how many key presses the page had taken when it wrote what it hands over, and its
 * caret then; keys the host handed it beyond those are typed again should the page be lost.
 */
export interface DraftChannel {
  save(markdown: string, path: string | null, taken?: host.KeysTaken): void;
  /** False when the host holds other content: the whole draft must go. */
  edit(edit: DraftEdit, path: string | null, taken?: host.KeysTaken): Promise<boolean>;
  clear(taken?: host.KeysTaken): void;
}

const hostChannel: DraftChannel = { save: host.saveDraft, edit: host.editDraft, clear: host.clearDraft };

export class DraftKeeper {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private rebaseTimer: ReturnType<typeof setTimeout> | null = null;
  // What the host holds: serialising again is skipped while the document is the same
  // (ProseMirror documents are immutable, so identity is enough).
  private sentDoc: ProseMirrorNode | null = null;
  // The reading of the text sentDoc stood for: the text read in again may leave the document as it was.
  private sentRevision = 0;
  private sentPath: string | null = null;
  // The whole Markdown last sent, while no edit has followed it.
  private sentMarkdown: string | null = null;
  // Which nodes of sentDoc went where in the host's draft, for the next edit.
  private mirror: DraftMirror | null = null;
  // Counts whole hand-overs: a refused edit sent before the latest one changes nothing.
  private generation = 0;
  private hostHoldsDraft = false;
  // Changes not yet saved: only then is there a draft to keep.
  private unsaved = false;
  // How long the last whole hand-over kept the page busy, and when the last hand-over was.
  private lastCostMs = 0;
  private lastHandOverAt = -Infinity;

  constructor(
    private readonly editor: () => Editor | null,
    private readonly path: () => string | null,
    private readonly channel: DraftChannel = hostChannel,
    private readonly delayMs = DRAFT_DELAY_MS,
    /** The Markdown text being edited as text, while it differs from the document's. */
    private readonly sourceText: () => string | null = () => null,
    private readonly keysSeen: () => number = () => inputOrder().state.seen,
  ) {}

  /** After every change of the document. */
  changed(): void {
    this.unsaved = true;
    if (this.rebaseTimer !== null) clearTimeout(this.rebaseTimer);
    this.rebaseTimer = null;
    if (this.timer !== null) return; // already on its way: steady typing must not delay it
    const since = performance.now() - this.lastHandOverAt;
    const editable = this.mirror !== null && this.mirror.document === this.sentDoc;
    if (editable && since >= this.delayMs) {
      // An edit costs what the changed block costs to write: made at once, it never waits
      // behind the page's other timers, which a long document keeps busy.
      if (this.handOver(false, true)) return;
    } else if (editable) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.handOver(false);
      }, this.delayMs - since);
      return;
    }
    // A document slow to write out is handed over less often, never more than a share of the time.
    const spacing = Math.max(this.delayMs, this.lastCostMs / DRAFT_TIME_SHARE - this.lastCostMs);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.handOver(false);
    }, spacing);
  }

  /** Now, whether or not anything changed since the last hand-over: the host is waiting. */
  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.handOver(true);
  }

  /** The unsaved changes are gone (saved, or the document replaced by its file). */
  settled(): void {
    this.cancel();
    this.unsaved = false;
    if (this.hostHoldsDraft) this.channel.clear({ keys: this.keysSeen() });
    this.hostHoldsDraft = false;
    this.sentDoc = null;
    this.sentMarkdown = null;
    this.mirror = null;
  }

  /** A recovered document: the host already holds this draft for the window. */
  adopt(doc: ProseMirrorNode, markdown: string, path: string | null): void {
    this.sentDoc = doc;
    const editor = this.editor();
    this.sentRevision = editor ? textRevisionOf(editor.state) : 0;
    this.sentMarkdown = markdown;
    this.sentPath = path;
    this.hostHoldsDraft = true;
    this.unsaved = true;
    this.mirror = null; // its first edit sends it whole, with a map of our own
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    if (this.rebaseTimer !== null) clearTimeout(this.rebaseTimer);
    this.timer = null;
    this.rebaseTimer = null;
  }

  /** Whether the host got something; `editOnly`: nothing unless an edit can carry the change. */
  private handOver(always: boolean, editOnly = false): boolean {
    const editor = this.editor();
    if (!this.unsaved || !editor || editor.isDestroyed) return false;
    const doc = editor.state.doc;
    const path = this.path();
    const start = performance.now();
    const text = this.sourceText();
    if (text !== null) return this.handOverText(text, path, always, start);
    const revision = textRevisionOf(editor.state);
    if (revision !== this.sentRevision) {
      this.sentDoc = null;
      this.mirror = null;
    }
    if (doc !== this.sentDoc && this.mirror?.document === this.sentDoc && path === this.sentPath && this.hostHoldsDraft) {
      const edit = this.mirror.edit();
      if (edit) {
        this.sendEdit(edit, path, this.taken(editor));
        this.sentDoc = doc;
        this.sentMarkdown = null;
        this.scheduleRebase();
        this.lastHandOverAt = performance.now();
        performance.measure('tessel:draft-edit', { start, end: this.lastHandOverAt });
        return true;
      }
    }
    if (editOnly) return false;
    if (doc === this.sentDoc && path === this.sentPath && !always) return false;
    if (doc === this.sentDoc && this.mirror && this.sentMarkdown === null && path === this.sentPath) {
      // Nothing changed, but the host is waiting for a hand-over: an empty edit is one.
      this.sendEdit({ from: 0, to: 0, text: '', size: this.mirrorSize() }, path, this.taken(editor));
      return true;
    }
    if (doc !== this.sentDoc || this.sentMarkdown === null) {
      try {
        const whole = DraftMirror.whole(editor);
        this.sentMarkdown = whole.markdown;
        this.mirror = whole.mirror;
      } catch {
        return false; // still being opened: the next change hands it over
      }
      this.sentDoc = doc;
      this.sentRevision = revision;
      this.generation++;
    }
    this.sentPath = path;
    this.hostHoldsDraft = true;
    this.channel.save(this.sentMarkdown, path, this.taken(editor));
    const end = performance.now();
    this.lastCostMs = end - start;
    this.lastHandOverAt = end;
    // The time the page was busy with it, for the benchmarks.
    performance.measure('tessel:draft-handover', { start, end });
    return true;
  }

  /** The text edited as text goes whole: the document does not hold its edits yet. */
  private handOverText(text: string, path: string | null, always: boolean, start: number): boolean {
    if (text === this.sentMarkdown && path === this.sentPath && !always) return false;
    this.sentDoc = null;
    this.mirror = null;
    this.sentMarkdown = text;
    this.sentPath = path;
    this.generation++;
    this.hostHoldsDraft = true;
    // The keys went into the text: none is to be typed again after a reload.
    this.channel.save(text, path, { keys: this.keysSeen() });
    const end = performance.now();
    this.lastCostMs = end - start;
    this.lastHandOverAt = end;
    performance.measure('tessel:draft-handover', { start, end });
    return true;
  }

  private mirrorSize(): number {
    return this.mirror?.bytes ?? 0;
  }

  /** The keys the document now holds and its caret: all of it goes with the hand-over. */
  private taken(editor: Editor): host.KeysTaken {
    return { keys: this.keysSeen(), ...caretOf(editor) };
  }

  private sendEdit(edit: DraftEdit, path: string | null, taken: host.KeysTaken): void {
    const generation = this.generation;
    const refused = () => {
      if (generation !== this.generation) return;
      // The host holds something else: the whole draft goes at once.
      this.mirror = null;
      this.sentDoc = null;
      this.sentMarkdown = null;
      this.changed();
    };
    this.channel.edit(edit, path, taken).then((applied) => applied || refused(), refused);
  }

  /** Once typing pauses, the whole draft again: exactly what saving would write. */
  private scheduleRebase(): void {
    if (this.rebaseTimer !== null) clearTimeout(this.rebaseTimer);
    this.rebaseTimer = setTimeout(() => {
      this.rebaseTimer = null;
      if (this.timer !== null || this.sentMarkdown !== null) return;
      this.sentDoc = null;
      this.handOver(false);
    }, DRAFT_REBASE_MS);
  }
}

/** What the recovery toast says. */
export function recoveryMessage(reason: RecoveryReason | string, hadChanges: boolean): string {
  const kept = hadChanges ? ' Your unsaved changes were recovered.' : '';
  switch (reason) {
    case 'unresponsive':
      return `The page stopped responding and was reloaded.${kept} Embeds are paused until clicked.`;
    case 'left-behind':
      return 'Recovered unsaved changes from a session that did not end normally.';
    default:
      return `The page stopped unexpectedly and was reloaded.${kept}`;
  }
}

/** What a window says about a draft left behind that is too large to open. */
export function draftTooLargeMessage(draftFile: string): string {
  return `Unsaved changes from an earlier session are too large to open. They are kept in ${draftFile}.`;
}

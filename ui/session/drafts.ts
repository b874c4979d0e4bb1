// The page's side of the drafts journal: while the document has unsaved changes, the host
// gets its Markdown shortly after each change, even while the person keeps typing (and at
// once when it asks, before a window closes or the app quits), so a crash or a kill loses at
// most that moment.
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { saveMarkdown } from '../markdown/document';
import * as host from './host';

/** The longest a change waits for its hand-over; later changes do not push it back. */
export const DRAFT_DELAY_MS = 100;
/** Drafting may take at most this share of the page's time, so typing keeps its pace. */
const DRAFT_TIME_SHARE = 0.25;

export type RecoveryReason = 'crashed' | 'unresponsive' | 'left-behind';

export interface DraftChannel {
  save(markdown: string, path: string | null): void;
  clear(): void;
}

const hostChannel: DraftChannel = { save: host.saveDraft, clear: host.clearDraft };

export class DraftKeeper {
  private timer: ReturnType<typeof setTimeout> | null = null;
  // What the host holds: serialising again is skipped while the document is the same
  // (ProseMirror documents are immutable, so identity is enough).
  private sentDoc: ProseMirrorNode | null = null;
  private sentPath: string | null = null;
  private sentMarkdown: string | null = null;
  private hostHoldsDraft = false;
  // Changes not yet saved: only then is there a draft to keep.
  private unsaved = false;
  // How long the last hand-over kept the page busy.
  private lastCostMs = 0;

  constructor(
    private readonly editor: () => Editor | null,
    private readonly path: () => string | null,
    private readonly channel: DraftChannel = hostChannel,
    private readonly delayMs = DRAFT_DELAY_MS,
  ) {}

  /** After every change of the document. */
  changed(): void {
    this.unsaved = true;
    if (this.timer !== null) return; // already on its way: steady typing must not delay it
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
    if (this.hostHoldsDraft) this.channel.clear();
    this.hostHoldsDraft = false;
    this.sentDoc = null;
    this.sentMarkdown = null;
  }

  /** A recovered document: the host already holds this draft for the window. */
  adopt(doc: ProseMirrorNode, markdown: string, path: string | null): void {
    this.sentDoc = doc;
    this.sentMarkdown = markdown;
    this.sentPath = path;
    this.hostHoldsDraft = true;
    this.unsaved = true;
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private handOver(always: boolean): void {
    const editor = this.editor();
    if (!this.unsaved || !editor || editor.isDestroyed) return;
    const doc = editor.state.doc;
    const path = this.path();
    const start = performance.now();
    if (doc !== this.sentDoc) {
      try {
        this.sentMarkdown = saveMarkdown(editor);
      } catch {
        return; // still being opened: the next change hands it over
      }
      this.sentDoc = doc;
    } else if (!always && path === this.sentPath) {
      return;
    }
    if (this.sentMarkdown === null) return;
    this.sentPath = path;
    this.hostHoldsDraft = true;
    this.channel.save(this.sentMarkdown, path);
    const end = performance.now();
    this.lastCostMs = end - start;
    // The time the page was busy with it, for the benchmarks.
    performance.measure('tessel:draft-handover', { start, end });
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

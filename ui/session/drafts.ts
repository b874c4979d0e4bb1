// The page's side of the drafts journal: while the document has unsaved changes, the host
// gets its Markdown a moment after the last change (and at once when it asks, before a
// window closes or the app quits), so a crash or a kill loses at most that moment.
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { saveMarkdown } from '../markdown/document';
import * as host from './host';

export const DRAFT_DELAY_MS = 1000;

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

  constructor(
    private readonly editor: () => Editor | null,
    private readonly path: () => string | null,
    private readonly channel: DraftChannel = hostChannel,
    private readonly delayMs = DRAFT_DELAY_MS,
  ) {}

  /** After every change of the document. */
  changed(): void {
    this.unsaved = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.handOver(false);
    }, this.delayMs);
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
    // The time the page was busy with it, for the benchmarks.
    performance.measure('tessel:draft-handover', { start, end: performance.now() });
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

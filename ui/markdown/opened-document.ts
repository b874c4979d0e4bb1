import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { DialectReader } from './file-dialect';
import type { Context } from './rewrite';
import { textRevisionOf } from './text-revision';

/** One top-level block of the opened file and the editor nodes it became. */
export interface Block {
  /** The block's text as the file holds it, blank lines after it included. */
  text: string;
  /** The top-level nodes it became; none for definitions, comments and blank lines. */
  nodes: ProseMirrorNode[];
  frontMatter?: { close: string };
}

/** What the file was when it was opened whole: what a save writes untouched blocks back from. */
export interface OpenedFile {
  text: string;
  doc: ProseMirrorNode;
  blocks: Block[];
  eol: string;
  finalBreak: boolean;
  /** The file's link definitions, for references in blocks written again. */
  links: Context['links'];
  /** How the file writes lists, fences, headings…, for blocks new to it. */
  style: DialectReader;
  /** Its control characters are shown as symbols, and written back as the controls. */
  controlsShown: boolean;
  /** HTML in it left an element open that took in the blocks after it: no block reads by itself. */
  htmlLeftOpen: boolean;
}

/** One load into the editor; stale once another load has begun after it. */
export interface Load {
  readonly current: boolean;
}

type OpeningListener = (opening: boolean) => void;
/** How far the arriving document is, from 0 to 1; null while that cannot be told yet. */
type ProgressListener = (share: number | null) => void;

/**
 * The document in one editor and the file it came from: the file as opened, the
 * load in progress, and how many loads are still arriving. Each editor has its own;
 * nothing of it is shared between editors.
 */
export class OpenedDocument {
  // The file as opened, then once more for each time its text was edited as text: an
  // undo back past such an edit writes the blocks it brings back from the text they had.
  private readonly texts = new Map<number, OpenedFile>();
  private latest: OpenedFile | undefined;
  private nextRevision = 1;
  private version = 0;
  private arrivals = 0;
  private readonly listeners = new Set<OpeningListener>();
  private readonly progressListeners = new Set<ProgressListener>();
  private share: number | null = null;
  private singles: { file: OpenedFile; map: Map<ProseMirrorNode, Block> } | undefined;

  constructor(private readonly editor: Editor) {}

  /**
   * The file last opened whole, or as last read from its text: the one the editor's text
   * revision names; undefined for a document that came from no file.
   */
  get file(): OpenedFile | undefined {
    return this.texts.get(textRevisionOf(this.editor.state)) ?? this.latest;
  }

  set file(file: OpenedFile | undefined) {
    this.texts.clear();
    this.latest = file;
    if (file) this.texts.set(textRevisionOf(this.editor.state), file);
  }

  /** A revision number no document of this editor has had yet. */
  newRevision(): number {
    return Math.max(this.nextRevision, textRevisionOf(this.editor.state) + 1);
  }

  /** The document's text was read again, as text revision `revision`. */
  addText(file: OpenedFile, revision: number): void {
    this.nextRevision = revision + 1;
    this.texts.set(revision, file);
    this.latest = file;
    // Only undo reaches older ones; a long session keeps the last few.
    for (const old of this.texts.keys()) {
      if (this.texts.size <= KEPT_TEXTS) break;
      this.texts.delete(old);
    }
  }

  /** A load begins: every load begun before it is stale from now on, and stops at its next step. */
  beginLoad(): Load {
    const version = ++this.version;
    const self = this;
    return {
      get current() {
        return version === self.version && !self.editor.isDestroyed;
      },
    };
  }

  /**
   * A load that arrives in parts: until the returned function is called (once is
   * enough, more is harmless), the document is not whole and is not written.
   */
  arrive(): () => void {
    if (this.arrivals++ === 0) this.notify(true);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      if (--this.arrivals === 0) this.notify(false);
    };
  }

  /** How far the latest load is, 0 to 1 (null until it can tell): what the window shows while it opens. */
  progress(share: number | null): void {
    if (share === this.share) return;
    this.share = share;
    for (const listener of [...this.progressListeners]) listener(share);
  }

  progressShare(): number | null {
    return this.share;
  }

  /** Calls `listener` with each new share of `progress`; returns the unsubscribe. */
  onProgress(listener: ProgressListener): () => void {
    this.progressListeners.add(listener);
    return () => this.progressListeners.delete(listener);
  }

  /** Whether a load is still arriving: half a document must not be written over the file. */
  isOpening(): boolean {
    return this.arrivals > 0;
  }

  /** Calls `listener` when opening a file starts and when the last overlapping load ends; returns the unsubscribe. */
  onOpening(listener: OpeningListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Opened blocks of a single node, by that node: what an edit of that node is written from. */
  singleNodeBlocks(): Map<ProseMirrorNode, Block> {
    const file = this.file;
    if (!file) return new Map();
    if (this.singles?.file !== file) {
      const map = new Map<ProseMirrorNode, Block>();
      for (const block of file.blocks) if (block.nodes.length === 1 && !block.frontMatter) map.set(block.nodes[0], block);
      this.singles = { file, map };
    }
    return this.singles.map;
  }

  private notify(opening: boolean): void {
    for (const listener of [...this.listeners]) listener(opening);
  }
}

const KEPT_TEXTS = 32;

const OPENED = Symbol('openedDocument');

/** The editor's opened document, made with the editor's first load or question. */
export function openedDocument(editor: Editor): OpenedDocument {
  const holder = editor as Editor & { [OPENED]?: OpenedDocument };
  return (holder[OPENED] ??= new OpenedDocument(editor));
}

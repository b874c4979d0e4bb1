// The shapes the protocol table (protocol-table.ts, generated from protocol/page-protocol.json)
// names in its arguments, answers and payloads.
import type { ErrorKind } from './protocol-table';

/** Keys the host handed to a lost page that its draft does not hold. */
export interface UntakenKeys {
  /** Text that can be typed again; a line break is Enter. */
  text: string;
  /** Presses from the first that cannot be typed again on, and the text among them. */
  other: number;
  rest: string;
  /** Where the first of those went when that was not the document (a field's name). */
  place?: string | null;
  /** The caret in the draft's document, and the text just before it there. */
  caret: number | null;
  before: string;
}

/** The record a window starts from (take_window_init). */
export interface WindowInit {
  kind: string;
  path: string | null;
  /** A recovered window: its unsaved Markdown (null: the file as on disk) and why. */
  markdown?: string | null;
  reason?: string;
  /** A recovered draft whose file another program changed since the draft began. */
  file_changed?: boolean;
  /** A draft left behind that is too large to open: the file it is kept in. */
  draft_too_large?: string;
  /** Keys handed to the lost page that its draft does not hold. */
  untaken_keys?: UntakenKeys;
}

/** A file dialog's filter: a name and the extensions it shows, without dots ("*" for all). */
export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface DroppedPictures {
  /** Where they were dropped, in the page's coordinates. */
  x: number;
  y: number;
  pictures: { name: string; src: string }[];
}

export interface PastedPictures {
  pictures: { name: string; src: string }[];
}

/** Why a call failed, as the host tells it. */
export interface HostFailure {
  kind: ErrorKind;
  /** The system's errno, or 0 for a failure of the host's own. */
  code: number;
  /** The host's own account: for logs, and for the person where the kind alone is not enough. */
  detail: string;
  /** After a failed in-place save that could not be undone: where the file's previous content is kept. */
  backup?: string;
}

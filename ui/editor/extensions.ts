import type { AnyExtension } from '@tiptap/core';
import { MarkdownClipboard } from '../markdown/clipboard';
import { InputRefusal } from '../markdown/input-refusal';
import { TextRevision } from '../markdown/text-revision';
import { Alerts } from './alerts';
import { FindHighlight } from './find-highlights';
import { NoSpellcheck } from './no-spellcheck';
import { CursorPlaceholder } from './placeholder';
import { TabKeys } from './tab-keys';
import { schemaExtensions } from './type-views';

export const PLACEHOLDER_TEXT = 'Start writing...';

/**
 * The editor's whole extension list: the schema, assembled from the Markdown
 * model's types (type-views.ts), then what the editor does beside it. Works
 * without React or layout, so tests and the Markdown converters read and write
 * documents exactly as the app does.
 */
export function createExtensions(): AnyExtension[] {
  return [
    ...schemaExtensions(),
    CursorPlaceholder.configure({ placeholder: PLACEHOLDER_TEXT }),
    MarkdownClipboard,
    FindHighlight,
    NoSpellcheck,
    TabKeys,
    Alerts,
    InputRefusal,
    TextRevision,
  ];
}

import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { UnwritableError } from '../node-to-markdown';

/** Helpers the writer entries share. */

export const LIST_TYPES = new Set(['bulletList', 'orderedList', 'taskList']);

/** Lists written as the same HTML element: two of them in a row would read back as one list. */
export function listElement(node: ProseMirrorNode): string | undefined {
  if (!LIST_TYPES.has(node.type.name)) return undefined;
  return node.type.name === 'orderedList' ? 'ol' : 'ul';
}

export function isLettered(node: ProseMirrorNode): boolean {
  return node.type.name === 'orderedList' && (node.attrs.type === 'a' || node.attrs.type === 'A');
}

/** An attribute as text; null when unset. */
export function attrText(value: unknown): string | null {
  return value == null ? null : String(value);
}

/** The writer entry of a type its parent writes. */
export function unwritableHere(_w: unknown, node: ProseMirrorNode): never {
  throw new UnwritableError(`a ${node.type.name} is written by its parent`);
}

/**
 * Outer HTML of a block stored as HTML, on one line: Markdown ends an HTML block
 * at the first empty line, so line breaks (only ever inside text and attribute
 * values) are written as character references.
 */
export function storedHtml(node: HTMLElement): string {
  return node.outerHTML.replace(/\r?\n|\r/g, '&#10;');
}

/** The table without what only the editor uses: column groups, inline styles, default spans. */
export function cleanTable(table: HTMLElement): HTMLElement {
  const clean = table.cloneNode(true) as HTMLElement;
  clean.querySelectorAll('colgroup').forEach((group) => group.remove());
  for (const el of [clean, ...Array.from(clean.querySelectorAll('*'))]) {
    if (el.nodeName === 'TABLE' || el.nodeName === 'TD' || el.nodeName === 'TH') el.removeAttribute('style');
    if (el.getAttribute('colspan') === '1') el.removeAttribute('colspan');
    if (el.getAttribute('rowspan') === '1') el.removeAttribute('rowspan');
  }
  return clean;
}

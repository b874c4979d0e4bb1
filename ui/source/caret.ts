// The caret across the switch: the same block, and in it the nearest offset. The text a
// block shows is found in its Markdown in order, skipping the marks around it, so a caret
// after the third shown character lands after the third matching character of the source.
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { TextSpan } from '../markdown/source-text';

/** The shown characters of top-level nodes [from, from + count) and the position of each. */
function shownText(doc: ProseMirrorNode, from: number, count: number): { text: string; positions: number[] } {
  let start = 0;
  for (let i = 0; i < from; i++) start += doc.child(i).nodeSize;
  let end = start;
  for (let i = from; i < from + count && i < doc.childCount; i++) end += doc.child(i).nodeSize;
  let text = '';
  const positions: number[] = [];
  doc.nodesBetween(start, end, (node, pos) => {
    if (!node.isText) return true;
    const value = node.text ?? '';
    for (let i = 0; i < value.length; i++) positions.push(pos + i);
    text += value;
    return false;
  });
  return { text, positions };
}

/** How far into `source` the first `count` characters of `shown` reach, matched in order. */
function reach(shown: string, count: number, source: string): number {
  let at = 0;
  for (let i = 0; i < count; i++) {
    const ch = shown[i];
    if (/\s/.test(ch)) continue;
    const found = source.indexOf(ch, at);
    if (found >= 0) at = found + 1;
  }
  return at;
}

function spanOfNode(spans: TextSpan[], index: number): TextSpan | undefined {
  return spans.find((span) => index >= span.from && index < span.from + span.count);
}

/** The offset in the source of a caret at `pos` in the formatted document. */
export function sourceOffsetAt(doc: ProseMirrorNode, pos: number, markdown: string, spans: TextSpan[]): number {
  if (spans.length === 0) return 0;
  const index = doc.resolve(Math.min(pos, doc.content.size)).index(0);
  const span = spanOfNode(spans, index) ?? [...spans].reverse().find((s) => s.from <= index) ?? spans[0];
  const { text, positions } = shownText(doc, span.from, span.count);
  let before = 0;
  while (before < positions.length && positions[before] < pos) before++;
  return span.start + reach(text, before, markdown.slice(span.start, span.end));
}

/** The position in the formatted document of a caret at `offset` in its source. */
export function documentPosAt(doc: ProseMirrorNode, offset: number, markdown: string, spans: TextSpan[]): number {
  const span = [...spans].reverse().find((s) => s.start <= offset) ?? spans[0];
  if (!span) return 1;
  const { text, positions } = shownText(doc, span.from, span.count);
  const source = markdown.slice(span.start, Math.min(offset, span.end));
  // The most shown characters whose match in order still lies before the caret.
  let count = 0;
  let at = 0;
  while (count < text.length) {
    const ch = text[count];
    if (!/\s/.test(ch)) {
      const found = source.indexOf(ch, at);
      if (found < 0) break;
      at = found + 1;
    }
    count++;
  }
  if (count < positions.length) return positions[count];
  if (positions.length > 0) return positions[positions.length - 1] + 1;
  let start = 0;
  for (let i = 0; i < span.from; i++) start += doc.child(i).nodeSize;
  return start + 1;
}

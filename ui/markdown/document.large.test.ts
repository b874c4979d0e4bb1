// @vitest-environment happy-dom
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { largeMarkdown } from './large-document';
import { headlessEditor } from '../testing/headless-editor';

/** Lines of `before` that `after` replaced: what a line diff would show as changed. */
function changedLines(before: string, after: string): { removed: string[]; added: string[] } {
  const a = before.split('\n');
  const b = after.split('\n');
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let end = 0;
  while (end < a.length - start && end < b.length - start && a[a.length - 1 - end] === b[b.length - 1 - end]) end++;
  return { removed: a.slice(start, a.length - end), added: b.slice(start, b.length - end) };
}

it('changes only the edited block of a 1 MB document', () => {
  const markdown = largeMarkdown(1_000_000);
  const editor = headlessEditor();
  loadMarkdown(editor, markdown);
  expect(saveMarkdown(editor)).toBe(markdown);

  // A plain paragraph in the middle: its source lines are its text.
  const candidates: { node: ProseMirrorNode; pos: number }[] = [];
  editor.state.doc.forEach((node, pos) => {
    const text = node.textContent;
    if (node.type.name === 'paragraph' && /^[A-Za-z][A-Za-z ,.]{30,}$/.test(text) && node.childCount === 1 && node.firstChild!.marks.length === 0) {
      if (markdown.includes(`\n${text}\n`)) candidates.push({ node, pos });
    }
  });
  expect(candidates.length).toBeGreaterThan(0);
  const { node, pos } = candidates[Math.floor(candidates.length / 2)];
  const word = node.textContent.split(' ')[0];

  editor.view.dispatch(editor.state.tr.insertText('Edited', pos + 1, pos + 1 + word.length));
  const saved = saveMarkdown(editor);

  expect(changedLines(markdown, saved)).toEqual({
    removed: [node.textContent],
    added: [node.textContent.replace(word, 'Edited')],
  });
  editor.destroy();
}, 120_000);

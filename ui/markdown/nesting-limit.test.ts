import { describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { markdownToHtml } from './markdown-to-html';
import { MAX_NESTING } from './nesting-limit';
import { headlessEditor } from '../testing/headless-editor';

/** The deepest nesting of block quotes and lists in `html`. */
function depthOf(html: string): number {
  let depth = 0;
  let deepest = 0;
  for (const [, close, name] of html.matchAll(/<(\/?)(blockquote|ul|ol)\b/g)) {
    if (name === undefined) continue;
    depth += close ? -1 : 1;
    deepest = Math.max(deepest, depth);
  }
  return deepest;
}

describe('nesting deeper than the limit', () => {
  // A few KB each; every one of them overflowed the stack and the file did not open.
  it.each([
    ['> × 10,000', '>'.repeat(10_000) + ' deep'],
    ['"> " × 10,000', '> '.repeat(10_000) + 'deep'],
    ['"- " × 1,000', '- '.repeat(1_000) + 'deep'],
    ['quotes and lists in turn', '> - '.repeat(1_000) + 'deep'],
  ])('%s opens, nested to the limit, the rest kept as text', (_, markdown) => {
    const html = markdownToHtml(markdown);
    expect(depthOf(html)).toBeLessThanOrEqual(MAX_NESTING);
    expect(html).toContain('deep');

    const editor = headlessEditor();
    expect(() => loadMarkdown(editor, markdown)).not.toThrow();
    expect(editor.getText()).toContain('deep');
    expect(() => saveMarkdown(editor)).not.toThrow();
    editor.destroy();
  }, 60_000);

  it('nesting within the limit is untouched', () => {
    const markdown = '> '.repeat(MAX_NESTING) + 'deep';
    expect(depthOf(markdownToHtml(markdown))).toBe(MAX_NESTING);
    expect(markdownToHtml('> - > x')).toBe('<blockquote>\n<ul>\n<li><blockquote>\n<p>x</p>\n</blockquote>\n</li>\n</ul>\n</blockquote>\n');
  });
});

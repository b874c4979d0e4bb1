import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { codeHighlightKey } from './code-highlight';
import { headlessEditor } from '../testing/headless-editor';

let editor: Editor;
afterEach(() => editor?.destroy());

const pending = () => codeHighlightKey.getState(editor.state)!.pending.length;
const coloured = (block: number, className: string) =>
  [...editor.view.dom.querySelectorAll('pre')[block].querySelectorAll(`.${className}`)].map((span) => span.textContent);
// Colouring runs in idle time and loads grammars on demand: slow on a busy machine.
const settled = () => vi.waitFor(() => expect(pending()).toBe(0), { timeout: 15_000 });

// As long as `settled` may wait, and a little more.
describe('code colours', { timeout: 20_000 }, () => {
  it('colours code blocks by their language, or by guessing when there is none', async () => {
    editor = headlessEditor(
      '<pre><code class="language-javascript">const answer = 42;</code></pre><p>prose</p>' +
        '<pre><code>&lt;div class="box"&gt;&lt;/div&gt;</code></pre><pre><code class="language-nonesuch"></code></pre>',
    );
    await settled();
    expect(coloured(0, 'hljs-keyword')).toEqual(['const']);
    expect(coloured(0, 'hljs-number')).toEqual(['42']);
    expect(coloured(1, 'hljs-string')).toEqual(['"box"']);
    expect(editor.view.dom.querySelector('p')!.querySelector('[class^="hljs"]')).toBeNull();
  });

  it('recolours a block as it is edited and uncolours a block that stops being code', async () => {
    editor = headlessEditor('<pre><code class="language-javascript">x</code></pre><p>after</p>');
    await settled();
    editor.chain().setTextSelection(1).insertContent('return ').run();
    expect(coloured(0, 'hljs-keyword')).toEqual(['return']);
    editor.chain().setTextSelection(3).setParagraph().run();
    expect(editor.view.dom.querySelector('pre')).toBeNull();
    expect(editor.view.dom.querySelector('[class^="hljs"]')).toBeNull();
  });

  it('colours every block of a long document in the end, and keeps colours through undo', async () => {
    const blocks = Array.from({ length: 120 }, (_, i) => `<pre><code class="language-javascript">let v${i} = ${i};</code></pre>`);
    editor = headlessEditor(blocks.join('<p>between</p>'));
    await settled();
    expect(coloured(119, 'hljs-keyword')).toEqual(['let']);
    editor.chain().setTextSelection(editor.state.doc.content.size - 1).insertContent('// note').run();
    editor.commands.undo();
    expect(coloured(119, 'hljs-keyword')).toEqual(['let']);
    expect(coloured(119, 'hljs-comment')).toEqual([]);
  });
});

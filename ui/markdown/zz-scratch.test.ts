import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { it } from 'vitest';
import { loadMarkdown } from './document';
import { nodesToMarkdown } from './node-to-markdown';
import { headlessEditor } from '../testing/headless-editor';

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };
it('scratch', () => {
  const docs = [commonmark.tests[147].markdown, ...['ui/markdown/fixtures/notes.md', 'ui/markdown/fixtures/readme-csstype.md', 'node_modules/highlight.js/README.md'].map((p) => readFileSync(p, 'utf8'))];
  const a = headlessEditor();
  const b = headlessEditor();
  for (const md of docs) {
    loadMarkdown(a, md);
    const nodes: ProseMirrorNode[] = [];
    a.state.doc.forEach((n) => nodes.push(n));
    const written = nodesToMarkdown(nodes);
    loadMarkdown(b, written);
    const x = a.state.doc.toJSON().content;
    const y = b.state.doc.toJSON().content;
    for (let i = 0; i < Math.max(x.length, y.length); i++) {
      if (JSON.stringify(x[i]) !== JSON.stringify(y[i])) {
        console.log('A', JSON.stringify(x[i]).slice(0, 600));
        console.log('B', JSON.stringify(y[i]).slice(0, 600));
        const w = written.split('\n\n');
        console.log('W', JSON.stringify(w.find((p) => JSON.stringify(y[i]).includes(p.slice(2, 12))) ?? '').slice(0, 400));
        break;
      }
    }
  }
});

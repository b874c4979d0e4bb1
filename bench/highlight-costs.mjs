// What painting a common word's matches through the highlight registry costs in WebKitGTK:
// placing ranges through the view's domAtPos and in one walk, for all of the 5 MB document's
// matches of "the", and the frames after painting all of them or those near the view.
// `node bench/highlight-costs.mjs`; TESSEL picks the build.
import { join, resolve } from 'node:path';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { writeCorpus } from './lib/corpus.mjs';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { freshHome } from './lib/launch.mjs';
import { launchTessel, pages, readyMarks } from './lib/tessel.mjs';
import { waitFor } from '../e2e/harness/wait-for.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const TESSEL = process.env.TESSEL ?? join(ROOT, 'build/tessel');
const work = mkdtempSync(join(tmpdir(), 'tessel-hl-'));
const files = writeCorpus(work, { '5MB': 5_000_000 }, join(ROOT, 'node_modules'));
const display = await startDisplay();
const home = freshHome();
mkdirSync(join(home, '.local/share/com.tessel.app'), { recursive: true });
writeFileSync(join(home, '.local/share/com.tessel.app/.welcomed'), '1');
const app = await launchTessel(display.display, TESSEL, [files['5MB']], home);
try {
  await app.waitMapped();
  const m = await readyMarks(app, true);
  await app.waitIdle(m.shown, 300_000);
  const [page] = await pages(app);
  await page.value(`(() => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true }));
    requestAnimationFrame(() => {
      const input = document.querySelector('.find-input');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'the');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    return true;
  })()`);
  await waitFor(async () => / of \d/.test(await page.value(`document.querySelector('.find-count')?.textContent ?? ''`)), 'the count', 120_000, 50);
  const figures = await page.evaluate(`new Promise((resolve) => {
    const view = document.querySelector('.wysiwyg-editor').editor.view;
    const { matches } = view.state.plugins.find((p) => p.key.startsWith('find$')).getState(view.state);
    const viaView = (m) => {
      const s = view.domAtPos(m.from, 1), e = view.domAtPos(m.to, -1);
      return new StaticRange({ startContainer: s.node, startOffset: s.offset, endContainer: e.node, endOffset: e.offset });
    };
    // As the highlighter places them: one walk over the top-level blocks for ascending positions.
    const placed = (some) => {
      const children = view.docView.children;
      let index = 0, start = 0;
      const place = (pos, side) => {
        while (start + children[index].size <= pos) { start += children[index].size; index += 1; }
        return children[index].domFromPos(pos - start - children[index].border, side);
      };
      return some.map((m) => { const s = place(m.from, 1), e = place(m.to, -1);
        return new StaticRange({ startContainer: s.node, startOffset: s.offset, endContainer: e.node, endOffset: e.offset }); });
    };
    const time = (f) => { const t = performance.now(); const r = f(); return [performance.now() - t, r]; };
    const [viewEnd20Ms] = time(() => matches.slice(-20).map(viaView));
    const [walkLast200Ms] = time(() => placed(matches.slice(-200)));
    const [walkAllMs, all] = time(() => placed(matches));
    const near = CSS.highlights.get('find-match');
    const gap = (then) => { const t = performance.now(); requestAnimationFrame(() => requestAnimationFrame(() => then(performance.now() - t))); };
    gap((idleFramesMs) => {
      CSS.highlights.set('find-match', new Highlight(...all));
      gap((allFramesMs) => {
        CSS.highlights.set('find-match', near);
        gap((nearFramesMs) => resolve({ matches: matches.length, blocks: view.state.doc.childCount, drawnNearView: near.size,
          viewEnd20Ms, walkLast200Ms, walkAllMs, idleFramesMs, allFramesMs, nearFramesMs }));
      });
    });
  })`, 300_000);
  console.log(JSON.stringify(figures));
  page.close();
} finally {
  await app.stop();
  await display.stop();
}

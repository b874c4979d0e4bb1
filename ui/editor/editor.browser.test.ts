import { beforeAll, describe, expect, test } from 'vitest';
import { useEditorPage } from '../testing/editor-browser';

const { page, setContent, html } = useEditorPage({
  // Embedded frames get a local page instead of the network.
  prepare: (opened) => opened.route('https://embed.test/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>embedded</p>' })),
  startWith: '<p></p>',
});
const json = () => page.evaluate(() => window.testEditor!.getJSON());

/** Centre of the first element matching `selector`. */
async function centreOf(selector: string) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} has no box`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Presses at `from`, moves by `dx` (and some vertical noise), runs `during`, releases. */
async function drag(from: { x: number; y: number }, dx: number, during?: () => Promise<void>) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx / 2, from.y + 30, { steps: 3 });
  await page.mouse.move(from.x + dx, from.y + 60, { steps: 3 });
  await during?.();
  await page.mouse.up();
}

describe('editor component', () => {
  test('editable element carries its class and spellcheck, and updates are reported', async () => {
    const editable = page.locator('.ProseMirror');
    await expect(editable.getAttribute('class')).resolves.toContain('wysiwyg-editor');
    await expect(editable.getAttribute('spellcheck')).resolves.toBe('true');
    const before = await page.evaluate(() => window.testUpdates);
    await page.keyboard.type('hi');
    expect(await page.evaluate(() => window.testUpdates)).toBeGreaterThan(before);
    expect(await html()).toBe('<p>hi</p>');
  });
});

describe('typing a wikilink', () => {
  test.each([
    { typed: '[[Some Page]]', text: 'Some Page', target: 'Some Page' },
    { typed: '[[ a ]]', text: ' a ', target: 'a' },
  ])('$typed becomes a wikilink, and what follows is plain', async ({ typed, text, target }) => {
    await page.keyboard.type(`see ${typed}`);
    await page.keyboard.type(' next');
    const paragraph = (await json()).content![0];
    expect(paragraph.content).toEqual([
      { type: 'text', text: 'see ' },
      { type: 'text', text, marks: [{ type: 'wikilink', attrs: { target } }] },
      { type: 'text', text: ' next' },
    ]);
  });

  test('a bracket inside the name does not fire', async () => {
    await page.keyboard.type('[[a[b]]');
    expect(await html()).toBe('<p>[[a[b]]</p>');
  });

  test('inside inline code the brackets stay as typed', async () => {
    await setContent('<p><code>xy</code></p>');
    await page.evaluate(() => window.testEditor!.commands.setTextSelection(2));
    await page.keyboard.type('[[P]]');
    expect(await html()).toBe('<p><code>x[[P]]y</code></p>');
  });
});

// A 200 × 100 picture that needs no network.
const PICTURE =
  'data:image/svg+xml,' +
  encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="teal"/></svg>');

describe('typing math', () => {
  const math = (tex: string, open = '$') => ({ type: 'mathInline', attrs: { tex, open, close: open } });
  test.each([
    { typed: 'area $x^2$ here', content: [{ type: 'text', text: 'area ' }, math('x^2'), { type: 'text', text: ' here' }] },
    { typed: 'so $$a+b$$ then', content: [{ type: 'text', text: 'so ' }, math('a+b', '$$'), { type: 'text', text: ' then' }] },
    { typed: 'costs $5 and $6 today', content: [{ type: 'text', text: 'costs $5 and $6 today' }] },
    { typed: 'a $ b$ and \\$c$', content: [{ type: 'text', text: 'a $ b$ and \\$c$' }] },
  ])('$typed', async ({ typed, content }) => {
    await page.keyboard.type(typed);
    expect((await json()).content![0].content).toEqual(content);
  });

  test('Backspace right after the closing dollar takes the formula back to its text', async () => {
    await page.keyboard.type('$x$');
    await page.keyboard.press('Backspace');
    expect(await html()).toBe('<p>$x$</p>');
  });

  test('a line of "$$" and Enter starts a display formula with its TeX field open', async () => {
    await page.keyboard.type('$$');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.classList.contains('math-source'));
    await page.keyboard.type('\\int_0^1 x');
    await page.keyboard.press('Control+Enter');
    const doc = await json();
    expect(doc.content![0]).toEqual({ type: 'mathBlock', attrs: { tex: '\\int_0^1 x', open: '$$\n', close: '\n$$' } });
    expect(await page.locator('.math-block .katex-display').count()).toBe(1);
  });

  test('"$$" inside a line stays text on Enter', async () => {
    await page.keyboard.type('a $$');
    await page.keyboard.press('Enter');
    expect(await html()).toBe('<p>a $$</p><p></p>');
  });
});

describe('picture resizing', () => {
  test.each([
    { dx: 60, width: 260 },
    { dx: -500, width: 40 },
  ])('dragging the handle by $dx px stores width $width in one change', async ({ dx, width }) => {
    await setContent(`<p>before</p><img src="${PICTURE}"><p>after</p>`);
    await page.locator('.image-block-frame img').evaluate((img: HTMLImageElement) => img.decode());
    const updates = await page.evaluate(() => window.testUpdates);
    await drag(await centreOf('.image-resize-handle'), dx, async () => {
      // While the mouse moves only the screen changes.
      expect(await page.locator('.image-block-frame img').evaluate((img) => img.style.width)).toBe(`${width}px`);
      expect(await page.evaluate(() => window.testUpdates)).toBe(updates);
    });
    expect(await page.evaluate(() => window.testUpdates)).toBe(updates + 1);
    expect(await html()).toContain(`width="${width}"`);
    // One undo step takes the whole resize back.
    await page.evaluate(() => window.testEditor!.commands.undo());
    expect(await html()).not.toContain('width=');
  });
});

describe('embed resizing', () => {
  test.each([
    { attrs: 'width="640" height="360"', dx: -320, size: [320, 180] },
    { attrs: 'width="640" height="360"', dx: -2000, size: [160, 90] },
    // No usable proportion: 16:9 is assumed.
    { attrs: 'width="400" height="0"', dx: 80, size: [480, 270] },
  ])('$attrs dragged by $dx px becomes $size', async ({ attrs, dx, size: [width, height] }) => {
    await setContent(`<p>before</p><iframe src="https://embed.test/v" ${attrs}></iframe><p>after</p>`);
    const updates = await page.evaluate(() => window.testUpdates);
    await drag(await centreOf('.iframe-resize-handle'), dx, async () => {
      const style = await page.locator('.iframe-block-frame iframe').evaluate((f) => [f.style.width, f.style.height]);
      expect(style).toEqual([`${width}px`, `${height}px`]);
      expect(await page.evaluate(() => window.testUpdates)).toBe(updates);
    });
    expect(await page.evaluate(() => window.testUpdates)).toBe(updates + 1);
    expect(await html()).toContain(`width="${width}" height="${height}"`);
  });

  test('an embed without a web address shows its empty state and its handle does nothing', async () => {
    await setContent('<iframe src="javascript:alert(1)"></iframe>');
    await expect(page.locator('.iframe-block-empty').textContent()).resolves.toBe('No embed URL');
    expect(await page.locator('.iframe-block iframe').count()).toBe(0);
    const before = await html();
    await drag(await centreOf('.iframe-resize-handle'), 100);
    expect(await html()).toBe(before);
  });

  test('the delete button removes the embed', async () => {
    await setContent('<p>a</p><iframe src="https://embed.test/v"></iframe><p>b</p>');
    await page.hover('.iframe-block');
    await page.click('.iframe-block-delete');
    expect(await html()).toBe('<p>a</p><p>b</p>');
  });
});

/** Builds a File in the page from a data URL (names and types as given). */
const FILES_SCRIPT = `
  window.makeFiles = (specs) => specs.map(([name, type, body]) => new File([body], name, { type }));
`;

describe('dropping and pasting pictures', () => {
  beforeAll(async () => {
    await page.evaluate(FILES_SCRIPT);
  });

  async function dropFiles(specs: [string, string, string][]) {
    const point = await centreOf('.ProseMirror p');
    await page.evaluate(
      ({ specs, point }) => {
        const transfer = new DataTransfer();
        for (const file of (window as any).makeFiles(specs)) transfer.items.add(file);
        const target = document.elementFromPoint(point.x, point.y)!;
        target.dispatchEvent(
          new DragEvent('drop', { dataTransfer: transfer, clientX: point.x, clientY: point.y, bubbles: true, cancelable: true }),
        );
      },
      { specs, point },
    );
  }

  const images = () =>
    page.evaluate(() => {
      const found: string[] = [];
      window.testEditor!.state.doc.descendants((node) => {
        if (node.type.name === 'image') found.push(node.attrs.src);
      });
      return found;
    });

  test('dropping two pictures inserts only the first, as a data URL', async () => {
    await setContent('<p>drop here</p>');
    await dropFiles([
      ['one.png', 'image/png', 'first'],
      ['two.png', 'image/png', 'second'],
    ]);
    await page.waitForFunction(() => window.testEditor!.getHTML().includes('<img'));
    expect(await images()).toEqual([`data:image/png;base64,${Buffer.from('first').toString('base64')}`]);
  });

  test('dropping a text file is left to the editor', async () => {
    await setContent('<p>drop here</p>');
    await dropFiles([['notes.txt', 'text/plain', 'hello']]);
    // Give a file read the chance to finish, had one been started.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect(await images()).toEqual([]);
  });

  test('a clipboard with text and a picture pastes only the picture, in place of the selection', async () => {
    await setContent('<p>keep REPLACED keep</p>');
    await page.evaluate(() => window.testEditor!.commands.setTextSelection({ from: 6, to: 14 }));
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.setData('text/plain', 'pasted text');
      transfer.items.add((window as any).makeFiles([['shot.png', 'image/png', 'pixels']])[0]);
      document
        .querySelector('.ProseMirror')!
        .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => window.testEditor!.getHTML().includes('<img'));
    const out = await html();
    expect(out).not.toContain('pasted text');
    expect(out).not.toContain('REPLACED');
    expect(await images()).toEqual([`data:image/png;base64,${Buffer.from('pixels').toString('base64')}`]);
  });
});

describe('table column resizing', () => {
  test.each([
    { dx: 80, min: false },
    { dx: -1000, min: true },
  ])('dragging the border of the first column by $dx px', async ({ dx, min }) => {
    await setContent('<table><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></table>');
    const cell = (await page.locator('.ProseMirror th').first().boundingBox())!;
    const border = { x: cell.x + cell.width - 2, y: cell.y + cell.height / 2 };
    await page.mouse.move(border.x - 20, border.y);
    await page.mouse.move(border.x, border.y, { steps: 4 });
    // The handle is drawn in every cell along that border.
    expect(await page.locator('th:first-child .column-resize-handle, td:first-child .column-resize-handle').count()).toBe(2);
    expect(await page.locator('.ProseMirror').getAttribute('class')).toContain('resize-cursor');
    await drag(border, dx);
    const widths = await page.evaluate(() => {
      const found: unknown[] = [];
      window.testEditor!.state.doc.descendants((node) => {
        if (node.type.name === 'tableHeader' || node.type.name === 'tableCell') found.push(node.attrs.colwidth);
      });
      return found;
    });
    const expected = min ? 25 : Math.round(cell.width + dx);
    expect(widths[0]).toHaveLength(1);
    expect(Math.abs((widths[0] as number[])[0] - expected)).toBeLessThanOrEqual(2);
    expect(widths[2]).toEqual(widths[0]);
    expect(widths[1]).toBeNull();
    expect(await html()).toContain(`colwidth="${(widths[0] as number[])[0]}"`);
  });
});

describe('moving pictures and embeds', () => {
  // A paragraph stands as its text, with a picture inside it (pictures are inline) as "image".
  const order = () =>
    page.evaluate(() =>
      window.testEditor!.getJSON().content!.map((node) =>
        node.type === 'paragraph' ? (node.content ?? []).map((inline) => inline.text ?? inline.type).join('') : node.type,
      ),
    );

  async function dragTo(from: { x: number; y: number }, selector: string) {
    const to = await centreOf(selector);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 5, from.y + 5, { steps: 2 });
    await page.mouse.move(to.x, to.y + 4, { steps: 5 });
    await page.mouse.up();
  }

  test('a picture is dragged by any point of it', async () => {
    await setContent(`<img src="${PICTURE}"><p>first</p><p>last</p>`);
    await page.locator('.image-block-frame img').evaluate((img: HTMLImageElement) => img.decode());
    await dragTo(await centreOf('.image-block-frame img'), '.ProseMirror p:last-of-type');
    // Inline, it lands in the text where it is dropped; the paragraph it left stays, empty.
    expect(await order()).toEqual(['', 'first', 'lastimage']);
  });

  test('an embed moves by its label and not by its bar', async () => {
    await setContent('<iframe src="https://embed.test/v"></iframe><p>first</p><p>last</p>');
    await page.hover('.iframe-block');
    const bar = (await page.locator('.iframe-block-toolbar').boundingBox())!;
    await dragTo({ x: bar.x + bar.width / 2, y: bar.y + bar.height / 2 }, '.ProseMirror p:last-of-type');
    expect((await order())[0]).toBe('iframe');
    await page.hover('.iframe-block');
    await dragTo(await centreOf('.iframe-block-handle'), '.ProseMirror p:last-of-type');
    expect(await order()).toEqual(['first', 'last', 'iframe']);
  });
});

describe('code colours in a long document', () => {
  const colouredBlocks = () =>
    page.evaluate(() => [...document.querySelectorAll('.ProseMirror pre')].map((pre) => pre.querySelector('.hljs-keyword') !== null));

  test('blocks are coloured as they come into view, not all at once', async () => {
    // Enough code that colouring it all would far outlast the time one change may take.
    const body = Array.from({ length: 20 }, (_, line) => `function f${line}(a, b) { return a * ${line} + "b"; }`).join('\n');
    const blocks = Array.from({ length: 400 }, (_, i) => `<pre><code class="language-javascript">let v${i} = ${i};\n${body}</code></pre>`);
    await page.evaluate((content) => {
      window.testEditor!.commands.setContent(content);
      window.scrollTo(0, 0);
    }, blocks.join('<p>between</p>'));
    await page.waitForFunction(() => document.querySelector('.ProseMirror pre .hljs-keyword') !== null);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
    let shown = await colouredBlocks();
    expect(shown[0]).toBe(true);
    expect(shown[399]).toBe(false);
    expect(shown.filter(Boolean).length).toBeLessThan(100);

    await page.evaluate(() => document.querySelectorAll('.ProseMirror pre')[399].scrollIntoView());
    await page.waitForFunction(() => document.querySelectorAll('.ProseMirror pre')[399].querySelector('.hljs-keyword') !== null);
    shown = await colouredBlocks();
    expect(shown[200]).toBe(false);
  });
});

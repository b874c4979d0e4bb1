// Math in the real app with real keys and clicks: a click on a formula opens its TeX in a
// field with the rendering beside it, TeX that does not parse shows its error in the
// formula's place, Enter leaves the field, and the save changes that formula's TeX alone.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorFocused, firstWindowShown, LONG, typeAtEnd, useDesktop } from './harness/document-window';
import type { PageSession } from './harness/inspector';
import { clickElement } from './harness/pointer';

const desktop = useDesktop();

const FILE = 'Area: $x^2$ here.\n\n$$\n\\int_0^1 x\\,dx\n$$\n\n> [!NOTE]\n> Prices: $5 and $6.\n';

/** The TeX field's text, when it has the keys. */
const fieldWithKeys = (page: PageSession) =>
  page.evaluate<string | null>(`(() => {
    const field = document.querySelector('.math-inline .math-source');
    return field && field === document.activeElement ? field.value : null;
  })()`);

const rendered = (page: PageSession, selector: string) =>
  page.evaluate<string | null>(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

test('a formula clicked, its TeX edited in place with the rendering live, Enter, save: only its TeX changes', async () => {
  const home = freshHome();
  const file = join(home, 'math.md');
  writeFileSync(file, FILE);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const { window, page } = await firstWindowShown(app);
    // Rendered by KaTeX, the prices in the alert left as text.
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.math-inline .katex') && !!document.querySelector('.math-block .katex-display')`), 'the formulas rendered', LONG);
    expect(await page.evaluate<string>(`document.querySelector('blockquote.alert-note .alert-body').textContent`)).toBe('Prices: $5 and $6.');

    await clickElement(app, window.id, page, '.math-inline');
    expect(await waitFor(async () => (await fieldWithKeys(page)) ?? undefined, 'the TeX field with the keys', LONG)).toBe('x^2');

    // TeX that does not parse: its error where the formula was, the document whole.
    await app.key(window.id, 'ctrl+a');
    await app.type(window.id, '\\frac{');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.math-inline .math-error')`), 'the error in the formula\'s place', LONG);

    await app.key(window.id, 'ctrl+a');
    await app.type(window.id, 'x^3+y');
    await waitFor(async () => (await fieldWithKeys(page)) === 'x^3+y' || undefined, 'the TeX typed', LONG);
    // The rendering follows the keys.
    await waitFor(async () => (await rendered(page, '.math-inline .katex-mathml annotation')) === 'x^3+y' || undefined, 'the rendering live', LONG);

    await app.key(window.id, 'Return');
    await waitFor(() => page.evaluate<boolean>(`!document.querySelector('.math-source')`), 'the field closed', LONG);
    await waitFor(() => editorFocused(page), 'the keys back in the text', LONG);

    await app.key(window.id, 'ctrl+s');
    const saved = await waitFor(() => {
      const text = readFileSync(file, 'utf8');
      return text !== FILE ? text : undefined;
    }, 'the file saved', LONG);
    expect(saved).toBe(FILE.replace('$x^2$', '$x^3+y$'));
  } finally {
    await app.stop();
  }
}, 180_000);

test('math typed with real keys becomes formulas as it is typed, prices stay text, and the save writes them as typed', async () => {
  const home = freshHome();
  const file = join(home, 'typed.md');
  writeFileSync(file, 'Intro.\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const { window, page } = await firstWindowShown(app);
    await typeAtEnd(app, window, page, ' Area $x^2$ and $5 and $6.');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.math-inline .katex')`), 'the typed formula rendered', LONG);
    expect(await page.evaluate<number>(`document.querySelectorAll('.math-inline').length`)).toBe(1);

    // "$$" on a line of its own and Enter: a display formula, its TeX field taking the keys.
    await app.key(window.id, 'Return');
    await app.type(window.id, '$$');
    await app.key(window.id, 'Return');
    await waitFor(() => page.evaluate<boolean>(`document.activeElement?.matches('.math-block .math-source') ?? false`), 'the display formula\'s field', LONG);
    await app.type(window.id, '\\int x');
    await app.key(window.id, 'ctrl+Return');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.math-block .katex-display') && !document.querySelector('.math-source')`), 'the display formula rendered', LONG);

    await app.key(window.id, 'ctrl+s');
    const expected = 'Intro. Area $x^2$ and \\$5 and $6.\n\n$$\n\\int x\n$$\n';
    await waitFor(() => readFileSync(file, 'utf8') === expected || undefined, 'the file saved', LONG).catch((error) => {
      throw new Error(`${(error as Error).message}: ${JSON.stringify(readFileSync(file, 'utf8'))}`);
    });
  } finally {
    await app.stop();
  }
}, 180_000);

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { saveMarkdown } from './document';
import { meaningChanged, notFixedPoint, notSameDocument, notShownAlike } from './fixtures/commonmark-differences';
import { markdownToHtml } from './markdown-to-html';
import { meaningOf } from '../testing/meaning';
import { appMarkdown, type AppMarkdown } from '../testing/headless-editor';

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };

const examples = commonmark.tests.map((t) => ({ name: `example ${t.number}`, number: t.number, markdown: t.markdown.replace(/→/g, '\t') }));

const realDocuments = [
  'ui/markdown/fixtures/notes.md',
  'node_modules/marked/README.md',
  'node_modules/katex/README.md',
  'node_modules/highlight.js/README.md',
].map((path) => ({ name: path, markdown: readFileSync(path, 'utf8') }));

interface Outcome {
  fixedPoint: boolean;
  sameDocument: boolean;
  /** The same document up to what a reader cannot see (marks on white space and the like). */
  sameAsShown: boolean;
  /** Null when the editor itself does not keep the example's meaning. */
  meaningKept: boolean | null;
  noOpSave: boolean;
}

/** Puts a paragraph at the end and takes it away: the document is new, its blocks are not. */
function touch(editor: Editor): void {
  const paragraph = editor.schema.nodes.paragraph.create();
  const end = editor.state.doc.content.size;
  editor.view.dispatch(editor.state.tr.insert(end, paragraph));
  editor.view.dispatch(editor.state.tr.delete(end, end + paragraph.nodeSize));
}

/** Opens the text, writes it as new blocks, opens that and writes it again, as the app does. */
function examine(app: AppMarkdown, markdown: string): Outcome {
  const { editor } = app;
  const firstDoc = app.open(markdown);
  const shown = meaningOf(editor.getHTML());
  const editorKeepsMeaning = meaningOf(markdownToHtml(markdown)) === shown;
  const saved = app.writeAnew();
  const secondDoc = app.open(saved);
  const shownAgain = meaningOf(editor.getHTML());
  const savedAgain = app.writeAnew();

  app.open(markdown);
  touch(editor);
  const noOp = saveMarkdown(editor);

  return {
    fixedPoint: savedAgain === saved,
    sameDocument: secondDoc.eq(firstDoc),
    sameAsShown: shownAgain === shown,
    meaningKept: editorKeepsMeaning ? meaningOf(markdownToHtml(saved)) === meaningOf(markdownToHtml(markdown)) : null,
    noOpSave: noOp === markdown,
  };
}

const failing = (outcomes: Map<number, Outcome>, property: (o: Outcome) => boolean) =>
  [...outcomes].filter(([, o]) => !property(o)).map(([n]) => n);

const numbers = (record: Record<number, string>) => Object.keys(record).map(Number);

describe('CommonMark examples through the editor', () => {
  let app: AppMarkdown;
  const outcomes = new Map<number, Outcome>();

  beforeAll(() => {
    app = appMarkdown();
    for (const example of examples) outcomes.set(example.number, examine(app, example.markdown));
  }, 300_000);
  afterAll(() => app.destroy());

  it('save is a fixed point after one pass, but for the listed examples', () => {
    expect(failing(outcomes, (o) => o.fixedPoint)).toEqual(numbers(notFixedPoint));
  });

  it('reopening the saved file gives the same document, but for the listed examples', () => {
    expect(failing(outcomes, (o) => o.sameDocument)).toEqual(numbers(notSameDocument));
  });

  it('the saved file means what the original meant, where the editor keeps the meaning', () => {
    const judged = [...outcomes.values()].filter((o) => o.meaningKept !== null).length;
    expect(judged).toBeGreaterThan(examples.length * 0.8);
    expect(failing(outcomes, (o) => o.meaningKept !== false)).toEqual(numbers(meaningChanged));
  });

  it('the reopened document shows the same, but for the listed examples', () => {
    expect(failing(outcomes, (o) => o.sameAsShown)).toEqual(numbers(notShownAlike));
  });

  it('opening and saving without an edit writes every example back byte for byte', () => {
    expect(failing(outcomes, (o) => o.noOpSave)).toEqual([]);
  });
});

describe('real documents through the editor', () => {
  let app: AppMarkdown;
  beforeAll(() => {
    app = appMarkdown();
  });
  afterAll(() => app.destroy());

  it.each(realDocuments)('$name: no-op save, fixed point, same document as shown, same meaning', ({ markdown }) => {
    const outcome = examine(app, markdown);
    expect(outcome).toMatchObject({ fixedPoint: true, sameAsShown: true, noOpSave: true });
    expect(outcome.meaningKept).not.toBe(false);
  }, 60_000); // whole README files, opened and saved twice: seconds each on a busy machine
});

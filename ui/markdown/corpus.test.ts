import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { meaningChanged, notFixedPoint, notSameDocument, notShownAlike } from './fixtures/commonmark-differences';
import { markdownToHtml } from './markdown-to-html';
import { meaningOf } from './meaning';
import { headlessEditor, openPlain, savePlain } from '../testing/headless-editor';

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };

const examples = commonmark.tests.map((t) => ({ name: `example ${t.number}`, number: t.number, markdown: t.markdown.replace(/→/g, '\t') }));

const realDocuments = [
  'ui/markdown/fixtures/notes.md',
  'node_modules/marked/README.md',
  'node_modules/turndown/README.md',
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

function examine(editor: Editor, markdown: string): Outcome {
  openPlain(editor, markdown);
  const firstDoc = editor.state.doc;
  const shown = meaningOf(editor.getHTML());
  const editorKeepsMeaning = meaningOf(markdownToHtml(markdown)) === meaningOf(editor.getHTML());
  const saved = savePlain(editor);
  openPlain(editor, saved);
  const secondDoc = editor.state.doc;
  const shownAgain = meaningOf(editor.getHTML());
  const savedAgain = savePlain(editor);

  loadMarkdown(editor, markdown);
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
  let editor: Editor;
  const outcomes = new Map<number, Outcome>();

  beforeAll(() => {
    editor = headlessEditor();
    for (const example of examples) outcomes.set(example.number, examine(editor, example.markdown));
  }, 300_000);
  afterAll(() => editor.destroy());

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
  let editor: Editor;
  beforeAll(() => {
    editor = headlessEditor();
  });
  afterAll(() => editor.destroy());

  it.each(realDocuments)('$name: no-op save, fixed point, same document as shown, same meaning', ({ markdown }) => {
    const outcome = examine(editor, markdown);
    expect(outcome).toMatchObject({ fixedPoint: true, sameAsShown: true, noOpSave: true });
    expect(outcome.meaningKept).not.toBe(false);
  }, 60_000); // whole README files, opened and saved twice: seconds each on a busy machine
});

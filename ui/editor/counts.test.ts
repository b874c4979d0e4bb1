import { afterAll, describe, expect, test } from 'vitest';
import { countText, documentCounts, rangeCounts, readingMinutes } from './counts';
import { headlessEditor } from '../testing/headless-editor';

describe('counting text', () => {
  test.each([
    ['empty', '', 0, 0],
    ['spaces and punctuation only', '  -- ... ', 0, 9],
    ['apostrophes and hyphens join', "don't stop the well-known rock\u2019n\u2019roll", 5, 37],
    ['numbers and other scripts', 'Version 2.0 für Ærø и мир, 1,000 end.', 8, 37],
    ['a surrogate pair is one character', 'ok \u{1F600}', 1, 4],
  ])('%s', (_name, text, words, characters) => {
    expect(countText(text)).toEqual({ words, characters });
  });

  test('reading time rounds to whole minutes, at least one for any text', () => {
    expect([0, 1, 344, 345, 1000].map(readingMinutes)).toEqual([0, 1, 1, 2, 4]);
  });
});

describe('counting a document', () => {
  const editor = headlessEditor(
    '<h1>Title here</h1><p>One <strong>bo</strong>ld word</p><ul><li><p>item one</p></li></ul><p>end<br>line</p><pre><code>x = 1</code></pre>',
  );
  afterAll(() => editor.destroy());

  test('blocks and line breaks separate words; marks do not', () => {
    // Title here | One bold word | item one | end line | x 1
    expect(documentCounts(editor.state.doc)).toEqual({ words: 11, characters: 10 + 13 + 8 + 7 + 5 });
  });

  test('an edit recounts to the same figures as a fresh count', () => {
    editor.commands.setTextSelection(editor.state.doc.content.size - 3);
    editor.commands.insertContent(' more words');
    const counted = documentCounts(editor.state.doc);
    const fresh = headlessEditor(editor.getHTML());
    expect(counted).toEqual(documentCounts(fresh.state.doc));
    expect(counted.words).toBe(13);
    fresh.destroy();
  });

  test('a range counts only its text', () => {
    const doc = editor.state.doc;
    // "Title here" sits from 1 to 11.
    expect(rangeCounts(doc, 1, 6)).toEqual({ words: 1, characters: 5 });
    expect(rangeCounts(doc, 3, 11)).toEqual({ words: 2, characters: 8 });
  });
});

describe('counting a very long block again after an edit', () => {
  // Counted round the change from the count before: each edit must give what counting the
  // whole text gives.
  const LINE = Array.from({ length: 5_000 }, (_, i) => `w${i} don't 2.5`).join(' ');
  const editor = headlessEditor(`<p>${LINE}</p>`);
  afterAll(() => editor.destroy());
  const middle = () => 1 + Math.floor(editor.state.doc.child(0).content.size / 2);

  test.each([
    ['a word put in', () => editor.view.dispatch(editor.state.tr.insertText(' new ', middle()))],
    ['a space splitting a word', () => editor.view.dispatch(editor.state.tr.insertText(' ', middle() + 1))],
    ['a space taken out, joining two words', () => {
      const text = editor.state.doc.child(0).textContent;
      const at = text.indexOf(' ', text.length / 2);
      editor.view.dispatch(editor.state.tr.delete(1 + at, 2 + at));
    }],
    ['an apostrophe joining words', () => editor.view.dispatch(editor.state.tr.insertText("'", middle()))],
    ['letters at the very start', () => editor.view.dispatch(editor.state.tr.insertText('ab', 1))],
    ['a surrogate pair at the end', () => editor.view.dispatch(editor.state.tr.insertText('\u{1F600}x', editor.state.doc.child(0).nodeSize - 1))],
  ])('%s', (_name, edit) => {
    documentCounts(editor.state.doc);
    edit();
    expect(documentCounts(editor.state.doc)).toEqual(countText(editor.state.doc.child(0).textContent));
  });
});

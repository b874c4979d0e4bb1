import { readFileSync } from 'node:fs';
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadMarkdown, loadMarkdownInSteps, saveMarkdown } from './document';
import { openedDocument } from './opened-document';
import { ARRIVING_CLASS } from './input-refusal';
import { FRONT_MATTER_LANGUAGE } from './front-matter';
import { nodesToMarkdown } from './node-to-markdown';
import { headlessEditor } from '../testing/headless-editor';

let editor: Editor;
beforeEach(() => {
  editor = headlessEditor();
});
afterEach(() => editor.destroy());

/** Position at the end of the first textblock whose text contains `needle`. */
function endOfBlock(needle: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isTextblock && node.textContent.includes(needle)) found = pos + node.nodeSize - 1;
    return true;
  });
  if (found < 0) throw new Error(`no block holds ${needle}`);
  return found;
}

function typeAtEndOf(needle: string, text: string): void {
  editor.chain().setTextSelection(endOfBlock(needle)).insertContent(text).run();
}

const topLevel = () => {
  const nodes: ProseMirrorNode[] = [];
  editor.state.doc.forEach((n) => nodes.push(n));
  return nodes;
};

describe('saving what was opened', () => {
  const file = [
    '# Title',
    '',
    '* star bullet',
    '* another',
    '',
    'A paragraph with a [reference][ref] and __strong__ text.',
    '',
    'Second paragraph.',
    '',
    '| a | b |',
    '|---|:-:|',
    '| 1 | 2 |',
    '',
    '[ref]: https://example.com  "Title"',
    '',
  ].join('\n');

  it('writes an unedited file back byte for byte', () => {
    loadMarkdown(editor, file);
    expect(saveMarkdown(editor)).toBe(file);
  });

  it('rewrites only the edited block', () => {
    loadMarkdown(editor, file);
    typeAtEndOf('Second paragraph', ' More.');
    expect(saveMarkdown(editor)).toBe(file.replace('Second paragraph.', 'Second paragraph. More.'));
  });

  it('keeps the written form of what the edit did not touch in an edited block', () => {
    loadMarkdown(editor, file);
    typeAtEndOf('A paragraph', ' Edited.');
    expect(saveMarkdown(editor)).toBe(
      file.replace('A paragraph with a [reference][ref] and __strong__ text.', 'A paragraph with a [reference][ref] and __strong__ text. Edited.'),
    );
  });

  it('drops exactly the text of a deleted block', () => {
    loadMarkdown(editor, file);
    const [, list] = topLevel();
    const from = topLevel()[0].nodeSize;
    editor.view.dispatch(editor.state.tr.delete(from, from + list.nodeSize));
    expect(saveMarkdown(editor)).toBe(file.replace('* star bullet\n* another\n\n', ''));
  });

  it('puts a new block between untouched ones with blank lines around it', () => {
    loadMarkdown(editor, 'one\ntwo\n\n---\nthree\n');
    const first = topLevel()[0];
    editor.commands.insertContentAt(first.nodeSize, '<p>new</p>');
    expect(saveMarkdown(editor)).toBe('one\ntwo\n\nnew\n\n---\nthree\n');
  });

  it('keeps blocks that were not neighbours apart when the block between them goes', () => {
    loadMarkdown(editor, 'para\n- item\n\nnext\n');
    const [para, list] = topLevel();
    editor.view.dispatch(editor.state.tr.delete(para.nodeSize, para.nodeSize + list.nodeSize));
    expect(saveMarkdown(editor)).toBe('para\n\nnext\n');
  });

  it('keeps line endings, and the absence of a final line break', () => {
    const crlf = 'a\r\nb\r\n\r\n* x\r\n\r\nlast';
    loadMarkdown(editor, crlf);
    expect(saveMarkdown(editor)).toBe(crlf);
    typeAtEndOf('last', '!');
    expect(saveMarkdown(editor)).toBe('a\r\nb\r\n\r\n* x\r\n\r\nlast!');
    typeAtEndOf('x', 'y');
    expect(saveMarkdown(editor)).toBe('a\r\nb\r\n\r\n* xy\r\n\r\nlast!');
  });

  it('keeps a mixed-ending file byte for byte where it was not edited', () => {
    const mixed = 'a\r\n\r\nb\n\nc\r\n';
    loadMarkdown(editor, mixed);
    typeAtEndOf('c', 'c');
    expect(saveMarkdown(editor)).toBe('a\r\n\r\nb\n\ncc\r\n');
  });

  it('does not let a code block grow', () => {
    const code = 'Intro\n\n```js\nlet a = 1;\n```\n';
    loadMarkdown(editor, code);
    typeAtEndOf('Intro', '!');
    expect(saveMarkdown(editor)).toBe('Intro!\n\n```js\nlet a = 1;\n```\n');
    typeAtEndOf('let a', ' // one');
    expect(saveMarkdown(editor)).toBe('Intro!\n\n```js\nlet a = 1; // one\n```\n');
  });

  it('keeps an edited file with link definitions and comments only', () => {
    const file = '<!-- note -->\n\n[a]: /x\n';
    loadMarkdown(editor, file);
    expect(topLevel().map((n) => n.type.name)).toEqual(['paragraph']);
    editor.commands.insertContent('typed');
    expect(saveMarkdown(editor)).toBe('<!-- note -->\n\n[a]: /x\n\ntyped\n');
  });
});

describe('documents with nothing kept', () => {
  const topLevelNodes = (editor: Editor) => {
    const nodes: ProseMirrorNode[] = [];
    editor.state.doc.forEach((node) => nodes.push(node));
    return nodes;
  };

  it('writes a document that was never opened exactly as the converter does', () => {
    editor.commands.setContent('<h1>New</h1><p>Text <mark>hi</mark></p><ul><li><p>x</p></li></ul>');
    expect(saveMarkdown(editor)).toBe(nodesToMarkdown(topLevelNodes(editor)));
  });

  it('writes a document whose every block changed exactly as the converter does', () => {
    loadMarkdown(editor, '* a\n\n# b\n');
    editor.commands.setContent('<p>all new</p><ol><li><p>one</p></li></ol>', true);
    expect(saveMarkdown(editor)).toBe(nodesToMarkdown(topLevelNodes(editor)));
  });
});

describe('what the editor makes of a file', () => {
  it.each([
    ['', '<p></p>'],
    ['| a | b |\n|:-:|---|\n| 1 | 2 |\n', '<table style="min-width: 50px;"><colgroup><col style="min-width: 25px;"><col style="min-width: 25px;"></colgroup><tbody><tr><th colspan="1" rowspan="1" align="center"><p>a</p></th><th colspan="1" rowspan="1"><p>b</p></th></tr><tr><td colspan="1" rowspan="1" align="center"><p>1</p></td><td colspan="1" rowspan="1"><p>2</p></td></tr></tbody></table>'],
    ['a ![p](p.png) b\n', '<p>a <img src="p.png" alt="p"> b</p>'],
    ['```js title\nx\n```\n', '<pre><code class="language-js">x</code></pre>'],
    ['[[ Page One ]] and [[A & B]]\n', '<p><a data-target="Page One" class="wikilink" href="#">Page One</a> and <a data-target="A &amp; B" class="wikilink" href="#">A &amp; B</a></p>'],
  ])('%j reads as %j', (markdown, html) => {
    loadMarkdown(editor, markdown);
    expect(editor.getHTML()).toBe(html);
    expect(saveMarkdown(editor)).toBe(markdown);
  });
});

describe('loading', () => {
  it('is not an edit: no update event and nothing to undo', () => {
    let updates = 0;
    editor.on('update', () => updates++);
    loadMarkdown(editor, '# Hi\n\ntext\n');
    expect(updates).toBe(0);
    expect(editor.can().undo()).toBe(false);
    expect(editor.getHTML()).toBe('<h1>Hi</h1><p>text</p>');
  });

  it('reads task lists with their check states and nesting', () => {
    loadMarkdown(editor, '- [ ] open\n- [x] done\n  - [ ] nested\n');
    const list = editor.getJSON().content?.[0];
    expect(list?.type).toBe('taskList');
    expect(list?.content?.map((item) => item.attrs?.checked)).toEqual([false, true]);
    expect(list?.content?.[1].content?.[1].type).toBe('taskList');
    typeAtEndOf('open', '!');
    expect(saveMarkdown(editor)).toBe('- [ ] open!\n- [x] done\n  - [ ] nested\n');
  });

  it('keeps the text and markers of a list that mixes task and plain items', () => {
    loadMarkdown(editor, '- [x] task\n- plain\n');
    expect(editor.getText()).toContain('[x] task');
    typeAtEndOf('plain', '!');
    loadMarkdown(editor, saveMarkdown(editor));
    expect(editor.getText()).toContain('[x] task');
    expect(editor.getText()).toContain('plain!');
  });

  it('reads code with empty lines held in a table cell back whole', () => {
    editor.commands.setContent('<table><tr><td><pre><code>a\n\n\nb</code></pre></td></tr></table><p>after</p>');
    const before = editor.state.doc;
    loadMarkdown(editor, saveMarkdown(editor));
    expect(editor.state.doc.eq(before)).toBe(true);
  });

  it('keeps underline and a highlight holding "=" as marks', () => {
    editor.commands.setContent('<p><u>under</u> <mark>a=b</mark> <mark>x</mark></p>');
    const before = editor.state.doc;
    loadMarkdown(editor, saveMarkdown(editor));
    expect(editor.state.doc.eq(before)).toBe(true);
  });
});

describe('front matter', () => {
  const file = '---\ntitle: Notes\ntags: [a, b]\n...\n\n# Heading\n';

  it('shows front matter as a plain-text block at the top and writes it back byte for byte', () => {
    loadMarkdown(editor, file);
    const [first, second] = topLevel();
    expect(first.type.name).toBe('codeBlock');
    expect(first.attrs.language).toBe(FRONT_MATTER_LANGUAGE);
    expect(first.textContent).toBe('title: Notes\ntags: [a, b]');
    expect(second.type.name).toBe('heading');
    expect(saveMarkdown(editor)).toBe(file);
    typeAtEndOf('Heading', '!');
    expect(saveMarkdown(editor)).toBe(file.replace('Heading', 'Heading!'));
  });

  it('writes edited front matter between its delimiters', () => {
    loadMarkdown(editor, file);
    typeAtEndOf('title', '\nx: 1');
    expect(saveMarkdown(editor)).toBe('---\ntitle: Notes\ntags: [a, b]\nx: 1\n...\n\n# Heading\n');
  });

  it.each([
    ['---\n---\ntext\n', true],
    ['---\n\ntext\n---\n', false], // a rule, then a setext heading
    ['text\n---\na: b\n---\n', false],
    ['---\na: b\n', false],
  ])('%j is front matter: %s', (text, isFrontMatter) => {
    loadMarkdown(editor, text);
    expect(topLevel()[0].attrs.language === FRONT_MATTER_LANGUAGE).toBe(isFrontMatter);
    expect(saveMarkdown(editor)).toBe(text);
  });

  it('writes a front-matter block made in the editor as front matter', () => {
    editor.commands.setContent(`<pre><code class="language-${FRONT_MATTER_LANGUAGE}">a: 1</code></pre><p>x</p>`);
    expect(saveMarkdown(editor)).toBe('---\na: 1\n---\n\nx\n');
    loadMarkdown(editor, saveMarkdown(editor));
    expect(topLevel()[0].textContent).toBe('a: 1');
  });
});

describe('loading in steps', () => {
  // Long enough for several insertions; a reference used before its definition
  // checks that every definition is known before any inline text is read.
  const section = (i: number) =>
    `## Part ${i}\n\nSee [the notes][notes] and **part ${i}**.\n\n\`\`\`js\nlet part = ${i};\n\`\`\`\n\n| a | b |\n|---|---|\n| ${i} | x |\n\n- [ ] task ${i}\n`;
  const text = `---\ntitle: Long\n---\n${Array.from({ length: 150 }, (_, i) => section(i)).join('\n')}\n[notes]: https://notes.example\n`;

  it.each([
    ['lexed whole', {}],
    // Parts of a few sections: the reference is defined several parts after its uses.
    ['lexed in parts', { offThreadFrom: 0, partChars: 700 }],
  ])('%s: makes the same document as one load, takes no input and refuses to save meanwhile, and saves the same way', async (_name, lexing) => {
    const whole = headlessEditor();
    loadMarkdown(whole, text);
    const stepped = headlessEditor();
    let pauses = 0;
    let notRefused = 0;
    let updates = 0;
    let probing = false;
    stepped.on('update', () => probing || updates++);
    let savesRefused = 0;
    // Switching refusal on and off must not change the plugins: new plugin views draw every block again.
    const plugins = stepped.state.plugins;
    const firstParts: number[] = [];
    const shares: (number | null)[] = [];
    openedDocument(stepped).onProgress((share) => shares.push(share));
    await loadMarkdownInSteps(stepped, text, { onFirstPart: () => firstParts.push(stepped.state.doc.childCount), pause: async () => {
      pauses++;
      // Neither a command nor typing changes the document while it arrives.
      const before = stepped.state.doc;
      probing = true;
      stepped.chain().setTextSelection(1).insertContent('typed').run();
      probing = false;
      const typing = new InputEvent('beforeinput', { inputType: 'insertText', data: 'x', cancelable: true });
      stepped.view.dom.dispatchEvent(typing);
      if (stepped.state.doc !== before || !typing.defaultPrevented) notRefused++;
      if (!stepped.view.dom.classList.contains(ARRIVING_CLASS)) notRefused++;
      // Half a document must never be written over the file.
      try {
        saveMarkdown(stepped);
      } catch {
        savesRefused++;
      }
    }, stepMs: 0, firstPart: 7, nodesPerStep: 100, ...lexing });

    expect(pauses).toBeGreaterThan(10);
    expect(savesRefused).toBe(pauses);
    expect(notRefused).toBe(0);
    expect(updates).toBe(0);
    expect(stepped.can().undo()).toBe(false);
    expect(stepped.state.plugins).toBe(plugins);
    // A screenful first, shown before the rest is built into the editor.
    expect(firstParts).toEqual([7]);
    // How far it is, in whole percents that only grow, up to all of it.
    const told = shares as number[];
    expect(told.length).toBeGreaterThan(10);
    expect(told.every((share, i) => i === 0 || share > told[i - 1])).toBe(true);
    expect(told.every((share) => Number.isInteger(Math.round(share * 100)) && share >= 0 && share <= 1)).toBe(true);
    expect(told.at(-1)).toBe(1);
    expect(stepped.state.doc.toJSON()).toEqual(whole.state.doc.toJSON());
    expect(stepped.getHTML()).toContain('href="https://notes.example"');
    expect(saveMarkdown(stepped)).toBe(text);

    // Afterwards it takes input again.
    const typing = new InputEvent('beforeinput', { inputType: 'insertText', data: 'x', cancelable: true });
    stepped.view.dom.dispatchEvent(typing);
    expect(typing.defaultPrevented).toBe(false);
    expect(stepped.view.dom.classList.contains(ARRIVING_CLASS)).toBe(false);
    for (const editor of [whole, stepped]) {
      const end = editor.state.doc.content.size;
      editor.chain().setTextSelection(end - 1).insertContent(' edited').run();
    }
    expect(saveMarkdown(stepped)).toBe(saveMarkdown(whole));
    whole.destroy();
    stepped.destroy();
  }, 60_000); // several whole loads of a long document: slow on a busy machine

  const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => `Paragraph ${i} with *emphasis*.`).join('\n\n');
  it.each([
    ['only blocks built from tokens', `${paragraphs(20)}\n`, true],
    ['HTML early on, so nothing goes in before all is built', `<div>x</div>\n\n${paragraphs(20)}\n`, true],
    // The table left open is kept as written and takes nothing in: the heading stays a heading.
    ['HTML left open after the first part', `${paragraphs(5)}\n\n<table>\n\n# in it\n\n<tr><td>x</td></tr>\n\n</table>\n\n${paragraphs(5)}\n`, true],
  ])('shows a first part, then the same document as one insertion: %s', async (_name, markdown, firstKept) => {
    const whole = headlessEditor();
    await loadMarkdownInSteps(whole, markdown, { pause: async () => {}, firstPart: Infinity, nodesPerStep: Infinity });
    const stepped = headlessEditor();
    const firstParts: ProseMirrorNode[][] = [];
    await loadMarkdownInSteps(stepped, markdown, {
      onFirstPart: () => firstParts.push(Array.from({ length: stepped.state.doc.childCount }, (_, i) => stepped.state.doc.child(i))),
      pause: async () => {},
      stepMs: 0,
      firstPart: 3,
      nodesPerStep: 4,
    });
    expect(firstParts.map((part) => part.length)).toEqual([3]);
    expect(stepped.state.doc.toJSON()).toEqual(whole.state.doc.toJSON());
    // Kept as it is when nothing read afterwards changes it: no block shown twice over.
    expect(firstParts[0].every((node, i) => stepped.state.doc.child(i) === node)).toBe(firstKept);
    expect(stepped.can().undo()).toBe(false);
    expect(saveMarkdown(stepped)).toBe(markdown);
    whole.destroy();
    stepped.destroy();
  });

  // Read a part at a time, the document is the one a whole load makes, wherever the parts end:
  // HTML left open across parts, formatting HTML would open again, references defined later.
  const spanning: [string, string][] = [
    ['a div left open across parts', `${paragraphs(6)}\n\n<div>\n\n${paragraphs(6)}\n\n<p>html</p>\n\n${paragraphs(6)}\n\n</div>\n\n${paragraphs(4)}\n`],
    ['bold HTML that later HTML takes up again', `<p><b>x</p>\n\n${paragraphs(8)}\n\n<p>y</p>\n\n${paragraphs(4)}\n`],
    ['emphasis HTML left open that a later paragraph takes up again', `a <em>b\n\n${paragraphs(8)}\n\nc <em>d</em> e\n\n${paragraphs(4)}\n`],
    ['a reference defined at the end whose address holds a character reference', `See [a] here.\n\n${paragraphs(12)}\n\nAnd [a] again.\n\n[a]: /x&amp;y\n\n${paragraphs(3)}\n`],
    ['references defined at the end', `[a] and [b][] and *[a]*\n\n${paragraphs(12)}\n\n> [a] in a quote\n\n${paragraphs(12)}\n\n[a]: /a\n[b]: /b "B"\n`],
    ['the notes fixture', readFileSync('ui/markdown/fixtures/notes.md', 'utf8')],
    ['a README', readFileSync('node_modules/katex/README.md', 'utf8')],
  ];
  it.each(spanning)('in parts, the same document as a whole load: %s', async (_name, markdown) => {
    const whole = headlessEditor();
    loadMarkdown(whole, markdown);
    const expected = whole.state.doc.toJSON();
    for (const partChars of [60, 250, 1000, 5000]) {
      const stepped = headlessEditor();
      await loadMarkdownInSteps(stepped, markdown, { pause: async () => {}, stepMs: 0, firstPart: 3, nodesPerStep: 5, offThreadFrom: 0, partChars });
      expect(stepped.state.doc.toJSON(), `parts of ${partChars}`).toEqual(expected);
      expect(saveMarkdown(stepped)).toBe(markdown);
      stepped.destroy();
    }
    whole.destroy();
  }, 60_000);

  it('a second file arriving while the first still arrives: saves are refused until it is in, and it alone is written', async () => {
    const editor = headlessEditor();
    const opening: boolean[] = [];
    const unsubscribe = openedDocument(editor).onOpening((on) => opening.push(on));
    const first = `${paragraphs(40)}\n`;
    const second = `# Second\n\n${Array.from({ length: 30 }, (_, i) => `Line ${i} of the *second* file.`).join('\n\n')}\n`;
    // Each load goes a step only when told to.
    const gates: (() => void)[][] = [[], []];
    const pause = (k: number) => () => new Promise<void>((resolve) => gates[k].push(resolve));
    const step = async (k: number) => {
      gates[k].shift()?.();
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    const options = (k: number) => ({ pause: pause(k), stepMs: 0, firstPart: 3, nodesPerStep: 4 });
    const loads = [loadMarkdownInSteps(editor, first, options(0))];
    await step(0);
    loads.push(loadMarkdownInSteps(editor, second, options(1)));
    await step(1);
    // The first load sees it was replaced and ends; the second is still arriving.
    while (gates[0].length > 0) await step(0);
    expect(await loads[0]).toBe(false);
    expect(() => saveMarkdown(editor)).toThrow();
    expect(openedDocument(editor).isOpening()).toBe(true);
    while (gates[1].length > 0) await step(1);
    expect(await loads[1]).toBe(true);
    expect(openedDocument(editor).isOpening()).toBe(false);
    expect(saveMarkdown(editor)).toBe(second);
    expect(editor.state.doc.firstChild?.textContent).toBe('Second');
    expect(opening).toEqual([true, false]);
    // And it is the second file's blocks that an edit is written from.
    editor.view.dispatch(editor.state.tr.insertText('!', editor.state.doc.firstChild!.nodeSize - 1));
    expect(saveMarkdown(editor)).toBe(second.replace('# Second', '# Second!'));
    unsubscribe();
    editor.destroy();
  });

  it('stops when the editor goes away during the load', async () => {
    const editor = headlessEditor();
    await loadMarkdownInSteps(editor, text, { pause: async () => editor.destroy(), stepMs: 0 });
    expect(editor.isDestroyed).toBe(true);
  });
});

describe('control characters', () => {
  const cases: [string, string][] = [
    ['a file of nothing but NUL bytes', '\0'.repeat(100_000)],
    ['NUL inside a paragraph, before a heading', 'a\0b\n\n# Heading\n'],
    ['form feed, vertical tab, bell, escape and DEL', 'page\fbreak\vtab\u0007\u001bX\u007f\n\n* item\0\n'],
    ['line ends of Windows around a NUL', 'one\0\r\ntwo\r\n'],
    ['controls beside symbols that are text', 'x\0y \u2400 and \u2400\ufe0e\n\n# \u241b\u001b\n'],
  ];

  it.each(cases)('%s: shown as symbols, and kept byte for byte through an edit and a save', (_name, file) => {
    loadMarkdown(editor, file);
    expect(saveMarkdown(editor)).toBe(file);
    const shown = editor.state.doc.textContent;
    expect(shown).not.toMatch(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/);
    expect(shown.length).toBeGreaterThan(0);
    // An edit at the start of the first block rewrites that block.
    editor.chain().setTextSelection(1).insertContent('Z').run();
    expect(saveMarkdown(editor)).toBe(file.startsWith('\0') ? 'Z' + file : file.replace(/^./, (c) => 'Z' + c));
  });

  it('shows NUL as \u2400 and a symbol that is text beside it apart, and refuses only what it could not tell apart', () => {
    loadMarkdown(editor, 'x\0y\n');
    expect(editor.state.doc.textContent).toBe('x\u2400y');
    loadMarkdown(editor, 'x\0y \u2400\n');
    expect(editor.state.doc.textContent).toBe('x\u2400y \u2400\ufe0e');
    editor.chain().setTextSelection(1).insertContent('Z').run();
    expect(saveMarkdown(editor)).toBe('Zx\0y \u2400\n');
    const before = editor.state.doc;
    expect(() => loadMarkdown(editor, 'x\0\ufe0e\n')).toThrow(/variation selector/);
    expect(editor.state.doc).toBe(before);
    // Symbols alone are ordinary text: written as they are.
    loadMarkdown(editor, 'the \u2400 sign\n');
    editor.chain().setTextSelection(1).insertContent('Z').run();
    expect(saveMarkdown(editor)).toBe('Zthe \u2400 sign\n');
  });
});

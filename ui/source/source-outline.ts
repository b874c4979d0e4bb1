// The outline while the source is shown: its headings read from the text's syntax tree,
// each at its offset in the text.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';
import type { Heading } from '../editor/outline';
import { splitFrontMatter } from '../markdown/front-matter';

// How long reading the whole tree may take before the part read so far is used.
const PARSE_BUDGET_MS = 200;

/** The headings of the source, each `pos` its start in the view. */
export function sourceHeadings(state: EditorState): Heading[] {
  const tree = ensureSyntaxTree(state, state.doc.length, PARSE_BUDGET_MS) ?? syntaxTree(state);
  const headings: Heading[] = [];
  // Front matter is no Markdown: its closing "---" would read as a heading's underline.
  const frontMatterEnd = splitFrontMatter(state.doc.toString())?.raw.length ?? 0;
  tree.iterate({
    from: frontMatterEnd,
    enter: (node) => {
      if (node.from < frontMatterEnd) return node.to > frontMatterEnd;
      const match = /^(ATX|Setext)Heading(\d)$/.exec(node.name);
      if (!match) return !/^(FencedCode|CodeBlock|HTMLBlock|CommentBlock)$/.test(node.name);
      const raw = state.sliceDoc(node.from, node.to);
      const text =
        match[1] === 'ATX'
          ? raw.replace(/^ {0,3}#{1,6}[ \t]*/, '').replace(/[ \t]+#+[ \t]*$/, '').replace(/^#+[ \t]*$/, '')
          : raw.split('\n').slice(0, -1).join(' ');
      headings.push({ level: Number(match[2]), text: text.trim(), pos: node.from });
      return false;
    },
  });
  return headings;
}

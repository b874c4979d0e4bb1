import Code from '@tiptap/extension-code';

/**
 * Inline code that other marks may cover: a link or bold around code is common in
 * real documents (`[the `x` option](u)`, `**`x`**`). Ranked below the other marks
 * so it is always the innermost element and the converters see `<a><code>`.
 */
export const CodeMark = Code.extend({
  priority: 90,
  excludes: '',
});

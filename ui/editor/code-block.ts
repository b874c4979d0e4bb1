import CodeBlock, { type CodeBlockOptions } from '@tiptap/extension-code-block';
import { codeHighlight } from './code-highlight';
import type { Lowlight } from './grammars';

export interface ColouredCodeBlockOptions extends CodeBlockOptions {
  /** The grammars, or how to load them when a code block first needs colours. */
  lowlight: Lowlight | (() => Promise<Lowlight>);
}

/** Code blocks coloured by lowlight, off-screen ones a little later. */
export const ColouredCodeBlock = CodeBlock.extend<ColouredCodeBlockOptions>({
  addOptions() {
    return {
      ...this.parent?.(),
      lowlight: undefined as unknown as ColouredCodeBlockOptions['lowlight'],
    };
  },

  addProseMirrorPlugins() {
    return [
      ...(this.parent?.() ?? []),
      codeHighlight({ nodeName: this.name, lowlight: this.options.lowlight, defaultLanguage: this.options.defaultLanguage ?? null }),
    ];
  },
});

import CodeBlock, { type CodeBlockOptions } from '@tiptap/extension-code-block';
import type { createLowlight } from 'lowlight';
import { codeHighlight } from './code-highlight';

export interface ColouredCodeBlockOptions extends CodeBlockOptions {
  lowlight: ReturnType<typeof createLowlight>;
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

import { Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode, Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Step, StepMap, StepResult } from '@tiptap/pm/transform';

/**
 * Which reading of the document's Markdown text its blocks came from. Reading edited text in
 * again moves it on with a step of its own, so that edit is an edit (undone and redone with
 * the rest) even where no block changed (a link definition, a blank line), and undo brings
 * the earlier reading back with the blocks it restores. Kept beside the document rather than
 * as an attribute of it: a changed attribute of the top node redraws the whole view.
 */
export class TextRevisionStep extends Step {
  // Not "from" and "to": code that walks steps reads those as positions in the document.
  constructor(
    readonly previous: number,
    readonly next: number,
  ) {
    super();
  }

  apply(doc: ProseMirrorNode): StepResult {
    return StepResult.ok(doc);
  }

  getMap(): StepMap {
    return StepMap.empty;
  }

  invert(): Step {
    return new TextRevisionStep(this.next, this.previous);
  }

  map(): Step {
    return this;
  }

  toJSON() {
    return { stepType: 'textRevision', previous: this.previous, next: this.next };
  }

  static fromJSON(_schema: Schema, json: { previous: number; next: number }): TextRevisionStep {
    return new TextRevisionStep(json.previous, json.next);
  }
}
Step.jsonID('textRevision', TextRevisionStep);

const key = new PluginKey<number>('textRevision');

/** The editor state's text revision: 0 until text was read in again. */
export function textRevisionOf(state: EditorState): number {
  return key.getState(state) ?? 0;
}

/** Adds the step that moves the text revision on to `revision`. */
export function setTextRevision(tr: Transaction, from: number, revision: number): Transaction {
  return from === revision ? tr : tr.step(new TextRevisionStep(from, revision));
}

export const TextRevision = Extension.create({
  name: 'textRevision',
  addProseMirrorPlugins() {
    return [
      new Plugin<number>({
        key,
        state: {
          init: () => 0,
          apply: (tr, revision) => {
            for (const step of tr.steps) if (step instanceof TextRevisionStep) revision = step.next;
            return revision;
          },
        },
      }),
    ];
  },
});

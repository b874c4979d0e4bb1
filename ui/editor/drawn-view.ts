/**
 * A long document draws only the top-level blocks near the view; the others stand as empty
 * boxes of their height. Building and laying out thousands of blocks is what makes opening
 * and typing in a long document slow; the model stays whole, so saving, copying, counting
 * and searching never see the difference.
 *
 * A block is drawn when a node decoration marks it (only the drawn few carry one: ProseMirror
 * scans a parent's decorations for every child). The blocks around the viewport, and around
 * the selection's ends, are marked; scrolling moves the marks.
 */
import { Extension } from '@tiptap/core';
import { Plugin } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { handleCaretKey } from './drawn-caret-keys';
import { DrawnViewController } from './drawn-measuring';
import { PLACEHOLDER_CLASS } from './drawn-node-views';
import { applyDrawn, drawnViewKey, INACTIVE, type DrawnState } from './drawn-state';

interface DrawnViewSpec {
  /** The view's controller, while the view has the plugin. */
  controllerOf(view: EditorView): DrawnViewController | undefined;
}

/** The plugin alone, for editors built without TipTap's extension list. */
export function drawnViewPlugin(): Plugin<DrawnState> {
  // Each editor makes its own plugin: its controllers are no one else's.
  const controllers = new WeakMap<EditorView, DrawnViewController>();
  const spec: DrawnViewSpec = { controllerOf: (view) => controllers.get(view) };
  return new Plugin<DrawnState>({
    ...spec,
    key: drawnViewKey,
    state: {
      init: (_config, state) => applyDrawn(state.tr, INACTIVE, state, state),
      apply: applyDrawn,
    },
    props: {
      decorations: (state) => drawnViewKey.getState(state)?.decorations,
      handleKeyDown: (view, event) => handleCaretKey(view, event, controllers.get(view) ?? null),
      handleDOMEvents: {
        // A click on a box the scroll has not drawn yet: draw the view first, so the click
        // lands in text rather than selecting the whole block.
        mousedown: (view, event) => {
          if (event.target instanceof Element && event.target.classList.contains(PLACEHOLDER_CLASS)) {
            controllers.get(view)?.measureNow();
          }
          return false;
        },
      },
    },
    view: (view) => {
      const controller = new DrawnViewController(view);
      controllers.set(view, controller);
      return {
        update: (updated, prevState) => controller.update(updated, prevState),
        destroy: () => {
          controllers.delete(view);
          controller.destroy();
        },
      };
    },
  });
}

/** Draws only the blocks near the view in a long document. */
export const DrawnView = Extension.create({
  name: 'drawnView',
  addProseMirrorPlugins() {
    return [drawnViewPlugin()];
  },
});

/** Draws the blocks around the viewport as it is now, in a long document (nothing otherwise). */
export function drawNearViewNow(view: EditorView): void {
  const spec = drawnViewKey.get(view.state)?.spec as Partial<DrawnViewSpec> | undefined;
  spec?.controllerOf?.(view)?.measureNow();
}

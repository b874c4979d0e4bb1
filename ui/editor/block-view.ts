import type { Node as PMNode } from '@tiptap/pm/model';
import type { NodeView } from '@tiptap/pm/view';

/**
 * What the picture and embed views do alike: a node of their own type is shown by the same view,
 * drawn again; a selected node marks its block with `selectedClass`.
 */
export function blockViewBasics(
  dom: HTMLElement,
  selectedClass: string,
  current: () => PMNode,
  show: (next: PMNode) => void,
): Pick<NodeView, 'update' | 'selectNode' | 'deselectNode'> {
  return {
    update(next) {
      if (next.type !== current().type) return false;
      show(next);
      return true;
    },
    selectNode() {
      dom.classList.add(selectedClass);
    },
    deselectNode() {
      dom.classList.remove(selectedClass);
    },
  };
}

import { footnoteNumber } from './footnotes';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, TextSelection } from '@tiptap/pm/state';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import { FOOTNOTE_DOM } from '../markdown/footnote-syntax';

/**
 * The word around `offset` in `text`, as [start, end), or null when `offset` touches no word.
 * A caret just after a word's last letter still counts as on it.
 */
export function wordAround(text: string, offset: number, locale?: string): [number, number] | null {
  const segmenter = new Intl.Segmenter(locale, { granularity: 'word' });
  let found: [number, number] | null = null;
  for (const { segment, index, isWordLike } of segmenter.segment(text)) {
    const end = index + segment.length;
    if (!isWordLike) continue;
    if (index <= offset && offset < end) return [index, end];
    if (end === offset) found = [index, end];
    if (index > offset) break;
  }
  return found;
}

/**
 * A right click on a word with no selection selects that word first, as macOS and GNOME's
 * editors do: the spelling menu's Learn and Ignore act on the selected word, and stay
 * unavailable without one.
 */
export function selectWordOnContextMenu(): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: {
        contextmenu(view: EditorView, event: MouseEvent) {
          const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
          if (!at) return false;
          const { selection } = view.state;
          if (!selection.empty && selection.from <= at.pos && at.pos <= selection.to) return false;
          const $pos = view.state.doc.resolve(at.pos);
          const block = $pos.parent;
          if (!block.isTextblock || block.type.spec.code) return false;
          // One character per inline leaf keeps offsets in the text equal to positions.
          const text = block.textBetween(0, block.content.size, undefined, '\ufffc');
          const word = wordAround(text, $pos.parentOffset, view.dom.ownerDocument.documentElement.lang || undefined);
          if (!word) return false;
          const start = $pos.start();
          view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, start + word[0], start + word[1])));
          return false; // the browser's own menu still opens
        },
      },
    },
  });
}

/**
 * A footnote mark drawn without its label as text: the label ("long") beside a word would
 * otherwise join it for the spell checker ("one.long"). Its number, in `data-number`, is shown by
 * the style sheet.
 */
export function footnoteMarkView(initial: PMNode, view: EditorView): NodeView {
  let node = initial;
  const dom = view.dom.ownerDocument.createElement('sup');
  dom.className = 'footnote-ref';
  dom.setAttribute(FOOTNOTE_DOM.reference, node.attrs.label as string);
  dom.setAttribute('data-number', footnoteNumber(view.state, node.attrs.label as string));
  dom.setAttribute('contenteditable', 'false');
  return {
    dom,
    update(next) {
      if (next.type !== node.type || next.attrs.label !== node.attrs.label) return false;
      node = next;
      dom.setAttribute('data-number', footnoteNumber(view.state, node.attrs.label as string));
      return true;
    },
    ignoreMutation: () => true,
  };
}

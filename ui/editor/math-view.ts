import { Extension, InputRule, mergeAttributes, Node, type NodeViewRendererProps } from '@tiptap/core';
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import type { NodeView } from '@tiptap/pm/view';
import katex from 'katex';
import 'katex/dist/katex.min.css';
import { formulaEndingText, MATH_DOM } from '../markdown/nodes/math';
import '../styles/math.css';

/** TeX rendered by KaTeX, or the error in the formula's place. */
export function renderTex(tex: string, display: boolean, doc: Document = document): HTMLElement {
  const out = doc.createElement('span');
  out.className = 'math-rendered';
  try {
    katex.render(tex, out, { displayMode: display, throwOnError: true, output: 'htmlAndMathml' });
  } catch (error) {
    out.className = 'math-rendered math-error';
    out.textContent = error instanceof Error ? error.message : String(error);
  }
  return out;
}

const attributes = (inline: boolean) => ({
  tex: { default: '', parseHTML: (el: HTMLElement) => el.getAttribute(MATH_DOM.tex) ?? el.textContent ?? '', rendered: false },
  open: { default: inline ? '$' : '$$\n', parseHTML: (el: HTMLElement) => el.getAttribute(MATH_DOM.open) ?? (inline ? '$' : '$$\n'), rendered: false },
  close: { default: inline ? '$' : '\n$$', parseHTML: (el: HTMLElement) => el.getAttribute(MATH_DOM.close) ?? (inline ? '$' : '\n$$'), rendered: false },
});

/** The formula in the page's HTML: rendered, its source in attributes. */
function mathElement(inline: boolean, attrs: Record<string, unknown>, extra: Record<string, unknown>): HTMLElement {
  const dom = document.createElement(inline ? 'span' : 'div');
  const all = mergeAttributes(extra, {
    [inline ? MATH_DOM.inline : MATH_DOM.block]: '',
    [MATH_DOM.tex]: attrs.tex,
    [MATH_DOM.open]: attrs.open,
    [MATH_DOM.close]: attrs.close,
    class: `math ${inline ? 'math-inline' : 'math-block'}`,
  });
  for (const [name, value] of Object.entries(all)) if (value != null) dom.setAttribute(name, String(value));
  dom.append(renderTex(String(attrs.tex ?? ''), !inline || attrs.open === '$$'));
  return dom;
}

/** The event that opens a formula's TeX field, sent to its view's element. */
const EDIT_FORMULA = 'tessel-edit-formula';

/**
 * A formula shown rendered. A click opens its TeX in a field, with the rendering
 * beside it following each keystroke; Escape or Enter (Ctrl+Enter in a display
 * formula, where Enter starts a line) leaves it, as does a click elsewhere.
 */
function mathView(inline: boolean) {
  return ({ node: initial, view, getPos }: NodeViewRendererProps): NodeView => {
    let node = initial;
    const doc = view.dom.ownerDocument;
    const dom = doc.createElement(inline ? 'span' : 'div');
    dom.className = `math ${inline ? 'math-inline' : 'math-block'}`;
    dom.contentEditable = 'false';
    let field: HTMLInputElement | HTMLTextAreaElement | null = null;
    const display = () => !inline || node.attrs.open === '$$';

    // The rendering is replaced on its own: moving the field would take the keys from it.
    let rendering = renderTex(String(node.attrs.tex), display(), doc);
    dom.append(rendering);
    const show = () => {
      const fresh = renderTex(String(node.attrs.tex), display(), doc);
      rendering.replaceWith(fresh);
      rendering = fresh;
      dom.title = String(node.attrs.tex);
    };

    const setTex = (tex: string) => {
      const pos = typeof getPos === 'function' ? getPos() : undefined;
      if (pos === undefined || tex === node.attrs.tex) return;
      view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, tex }));
    };

    const close = (focusAfter: boolean) => {
      if (!field) return;
      const closing = field;
      field = null;
      setTex(closing.value);
      dom.classList.remove('math-editing');
      closing.remove();
      show();
      if (!focusAfter) return;
      const pos = typeof getPos === 'function' ? getPos() : undefined;
      if (pos !== undefined) {
        const after = pos + node.nodeSize;
        const $after = view.state.doc.resolve(after);
        const selection = $after.parent.inlineContent ? TextSelection.create(view.state.doc, after) : NodeSelection.create(view.state.doc, pos);
        view.dispatch(view.state.tr.setSelection(selection).scrollIntoView());
      }
      view.focus();
    };

    const open = () => {
      if (field || !view.editable) return;
      field = doc.createElement(inline ? 'input' : 'textarea');
      field.className = 'math-source';
      field.value = String(node.attrs.tex);
      field.spellcheck = false;
      field.setAttribute('aria-label', 'TeX');
      if (field instanceof HTMLTextAreaElement) field.rows = Math.max(2, field.value.split('\n').length);
      else field.size = Math.max(4, field.value.length + 1);
      field.addEventListener('input', () => {
        const f = field!;
        if (f instanceof HTMLInputElement) f.size = Math.max(4, f.value.length + 1);
        setTex(f.value);
      });
      (field as HTMLElement).addEventListener('keydown', (event: KeyboardEvent) => {
        const leave = event.key === 'Escape' || (event.key === 'Enter' && (inline || event.ctrlKey || event.metaKey));
        if (!leave) return;
        event.preventDefault();
        close(true);
      });
      field.addEventListener('blur', () => close(false));
      dom.classList.add('math-editing');
      dom.prepend(field);
      field.focus();
    };

    // Asked for by the editor itself: a display formula just begun with "$$" and Enter.
    dom.addEventListener(EDIT_FORMULA, () => open());
    dom.addEventListener('mousedown', (event) => {
      if (field && event.target === field) return;
      event.preventDefault();
      open();
    });
    dom.title = String(node.attrs.tex);

    return {
      dom,
      update(updated) {
        if (updated.type !== node.type) return false;
        const changed = updated.attrs.tex !== node.attrs.tex || updated.attrs.open !== node.attrs.open;
        node = updated;
        if (field && field.value !== updated.attrs.tex && doc.activeElement !== field) field.value = String(updated.attrs.tex);
        if (changed) show();
        return true;
      },
      selectNode: () => dom.classList.add('ProseMirror-selectednode'),
      deselectNode: () => dom.classList.remove('ProseMirror-selectednode'),
      // The field handles its own keys, clicks and text.
      stopEvent: (event) => field !== null && event.target === field,
      ignoreMutation: () => true,
      destroy: () => {
        field = null;
      },
    };
  };
}

/** A formula in text: `$…$`, `` $`…`$ `` or `$$…$$`. */
export const MathInline = Node.create({
  name: 'mathInline',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,
  addAttributes: () => attributes(true),
  parseHTML: () => [{ tag: `span[${MATH_DOM.inline}]` }],
  renderHTML: ({ node, HTMLAttributes }) => mathElement(true, node.attrs, HTMLAttributes),
  renderText: ({ node }) => `${node.attrs.open}${node.attrs.tex}${node.attrs.close}`,
  addNodeView: () => mathView(true),
});

/** A formula on lines of its own: `$$…$$` or a ```` ```math ```` fence. */
export const MathBlock = Node.create({
  name: 'mathBlock',
  group: 'block',
  atom: true,
  selectable: true,
  addAttributes: () => attributes(false),
  parseHTML: () => [{ tag: `div[${MATH_DOM.block}]` }],
  renderHTML: ({ node, HTMLAttributes }) => mathElement(false, node.attrs, HTMLAttributes),
  addNodeView: () => mathView(false),
});

/**
 * Math typed as text becomes a formula as it is typed: `$x^2$` once its closing
 * "$" is typed, where the reader would read the same text as math (so `$5 and $6`
 * stays prices); a line of only "$$" and Enter starts a display formula with its
 * TeX field open. Backspace right after undoes the first, as for any input rule.
 */
export const MathInput = Extension.create({
  name: 'mathInput',
  // Before the lists' Enter, which would split the item instead.
  priority: 1000,

  addInputRules() {
    const type = this.editor.schema.nodes.mathInline;
    return [
      new InputRule({
        find: (text) => {
          const found = formulaEndingText(text);
          return found && { index: found.index, text: found.raw, data: found };
        },
        handler: ({ state, range, match }) => {
          const found = match.data as { raw: string; tex: string; open: string; close: string };
          // The text found must be the document's own, not a leaf's text standing in for it.
          if (state.doc.textBetween(range.from, range.to, undefined, '\ufffc') + '$' !== found.raw) return null;
          const $from = state.doc.resolve(range.from);
          const node = type.create({ tex: found.tex, open: found.open, close: found.close }, null, $from.marks());
          state.tr.replaceWith(range.from, range.to, node);
          return undefined;
        },
      }),
    ];
  },

  addKeyboardShortcuts() {
    return {
      Enter: ({ editor }) => {
        const { state, view } = editor;
        const { $from, empty } = state.selection;
        const parent = $from.parent;
        if (!empty || parent.type.name !== 'paragraph' || parent.textContent.trim() !== '$$' || parent.childCount !== 1) return false;
        if ($from.parentOffset !== parent.content.size) return false;
        const at = $from.before();
        const index = $from.index($from.depth - 1);
        const container = $from.node($from.depth - 1);
        const formula = state.schema.nodes.mathBlock.create({ tex: '', open: '$$\n', close: '\n$$' });
        if (!container.canReplaceWith(index, index + 1, formula.type)) return false;
        const tr = state.tr.replaceWith(at, at + parent.nodeSize, formula);
        view.dispatch(tr.setSelection(NodeSelection.create(tr.doc, at)).scrollIntoView());
        (view.nodeDOM(at) as HTMLElement | null)?.dispatchEvent(new Event(EDIT_FORMULA));
        return true;
      },
    };
  },
});

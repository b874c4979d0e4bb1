import type { NodeViewRendererProps } from '@tiptap/core';
import type { NodeView } from '@tiptap/pm/view';
import { blockViewBasics } from './block-view';
import { embedsHeld } from './embed-hold';
import { followHorizontalDrag, positionOf, setNodeAttrs } from './resize-drag';
import { isWebAddress } from './web-address';

export const IFRAME_MIN_WIDTH = 160;
export const IFRAME_ALLOW =
  'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share';
/** What the document's HTML (and so its Markdown) says; the live frame is stricter. */
export const IFRAME_REFERRER_POLICY = 'strict-origin-when-cross-origin';
/**
 * The live frame: no referrer (it would tell the embedded site where our page lives), and a
 * sandbox that keeps its scripts, its own storage, pop-ups from a click and full screen
 * (`allowfullscreen`), but not navigating our page, downloads or modal dialogs.
 */
export const EMBED_REFERRER_POLICY = 'no-referrer';
export const EMBED_SANDBOX = 'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox';
const FALLBACK_RATIO = 9 / 16;

/** Height ÷ width from the node, or 16:9 when the node has no usable size. */
export function embedRatio(attrs: { width?: unknown; height?: unknown }): number {
  const { width, height } = attrs;
  return typeof width === 'number' && typeof height === 'number' && width > 0 && height > 0
    ? height / width
    : FALLBACK_RATIO;
}

/**
 * Embed block: a bar with the drag label and a delete button, the frame (loaded only
 * for web addresses) and a corner resize handle. Only the label starts a node drag,
 * so the bar and frame stay usable.
 */
export function createIframeView({ node: initial, view, getPos }: NodeViewRendererProps): NodeView {
  let node = initial;
  const doc = view.dom.ownerDocument;

  const dom = doc.createElement('div');
  dom.className = 'iframe-block';

  const frame = doc.createElement('div');
  frame.className = 'iframe-block-frame';

  const bar = doc.createElement('div');
  bar.className = 'iframe-block-toolbar';
  bar.contentEditable = 'false';

  const dragLabel = doc.createElement('span');
  dragLabel.className = 'iframe-block-handle';
  dragLabel.textContent = '⠿ Embed';
  // Draggable itself, so a drag from the label has the label as its target while a
  // drag from anywhere else in the block targets the block (and is refused below).
  dragLabel.draggable = true;

  const remove = doc.createElement('button');
  remove.type = 'button';
  remove.className = 'iframe-block-delete';
  remove.title = 'Remove embed';
  remove.textContent = '×';
  remove.addEventListener('click', (event) => {
    event.preventDefault();
    const pos = positionOf(getPos);
    if (typeof pos !== 'number') return;
    const current = view.state.doc.nodeAt(pos);
    if (current) view.dispatch(view.state.tr.delete(pos, pos + current.nodeSize));
  });
  bar.append(dragLabel, remove);

  const handle = doc.createElement('span');
  handle.className = 'iframe-resize-handle';
  handle.contentEditable = 'false';

  let iframe: HTMLIFrameElement | null = null;
  let shownSrc: string | null = null;
  let released = !embedsHeld();

  const render = () => {
    frame.style.width = node.attrs.width ? `${node.attrs.width}px` : '';
    const src: unknown = node.attrs.src;
    const loadable = isWebAddress(src);
    // Rebuild the body only when the address changes, so a resize does not reload the page.
    if (!frame.firstChild || shownSrc !== (loadable ? src : null)) {
      frame.replaceChildren(bar);
      if (loadable && !released) {
        iframe = null;
        shownSrc = null;
        const paused = doc.createElement('button');
        paused.type = 'button';
        paused.className = 'iframe-block-empty iframe-block-paused';
        paused.textContent = 'Embed paused \u2014 click to load';
        paused.addEventListener('click', (event) => {
          event.preventDefault();
          released = true;
          render();
        });
        frame.append(paused);
      } else if (loadable) {
        iframe = doc.createElement('iframe');
        iframe.setAttribute('frameborder', '0');
        iframe.style.border = '0';
        iframe.setAttribute('referrerpolicy', EMBED_REFERRER_POLICY);
        iframe.setAttribute('sandbox', EMBED_SANDBOX);
        iframe.setAttribute('allow', IFRAME_ALLOW);
        iframe.setAttribute('allowfullscreen', 'true');
        iframe.title = 'Embedded content';
        iframe.src = src;
        frame.append(iframe);
        shownSrc = src;
      } else {
        iframe = null;
        shownSrc = null;
        const empty = doc.createElement('div');
        empty.className = 'iframe-block-empty';
        empty.textContent = 'No embed URL';
        frame.append(empty);
      }
      frame.append(handle);
    }
    if (iframe) {
      iframe.style.width = `${node.attrs.width}px`;
      iframe.style.height = `${node.attrs.height}px`;
    }
  };
  render();
  dom.append(frame);

  handle.addEventListener('mousedown', (press) => {
    press.preventDefault();
    press.stopPropagation();
    const target = iframe;
    if (!target) return;
    const startWidth = target.getBoundingClientRect().width;
    const ratio = embedRatio(node.attrs);
    const sizeAfter = (dx: number) => {
      const width = Math.max(IFRAME_MIN_WIDTH, Math.round(startWidth + dx));
      return { width, height: Math.round(width * ratio) };
    };
    // Otherwise the frame's own page swallows the moves and the release once the
    // pointer crosses it, and the drag would never end.
    target.style.pointerEvents = 'none';
    followHorizontalDrag(
      press,
      (dx) => {
        const { width, height } = sizeAfter(dx);
        target.style.width = `${width}px`;
        target.style.height = `${height}px`;
        // The frame clips its content, so it follows the drag too.
        frame.style.width = `${width}px`;
      },
      (dx) => {
        target.style.pointerEvents = '';
        setNodeAttrs(view, positionOf(getPos), sizeAfter(dx));
      },
    );
  });

  return {
    dom,
    ...blockViewBasics(dom, 'iframe-block--selected', () => node, (next) => {
      node = next;
      render();
    }),
    stopEvent(event: Event) {
      const target = event.target as Element | null;
      // A node drag may start only from the label.
      if (event.type === 'dragstart') {
        if (target && dragLabel.contains(target)) return false;
        event.preventDefault();
        return true;
      }
      // The delete button and the paused embed's button handle their own clicks.
      return !!target && (remove.contains(target) || !!target.closest?.('.iframe-block-paused'));
    },
    ignoreMutation: () => true,
  };
}

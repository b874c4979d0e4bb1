import type { NodeViewRendererProps } from '@tiptap/core';
import type { NodeView } from '@tiptap/pm/view';
import { blockViewBasics } from './block-view';
import { displayAddress, pictureGeneration } from './picture-address';
import { followHorizontalDrag, positionOf, setNodeAttrs } from './resize-drag';

export const IMAGE_MIN_WIDTH = 40;

/**
 * Picture, inline in its paragraph: the whole frame drags the node; the corner handle resizes it. While
 * resizing only the `img` changes; the width reaches the document once, on release.
 */
export function createImageView({ node: initial, view, getPos }: NodeViewRendererProps): NodeView {
  let node = initial;
  const doc = view.dom.ownerDocument;

  const dom = doc.createElement('span');
  dom.className = 'image-block';

  const frame = doc.createElement('span');
  frame.className = 'image-block-frame';

  const img = doc.createElement('img');
  img.draggable = false;
  // A long document may hold hundreds of pictures: fetch each when it comes near the view.
  img.loading = 'lazy';
  img.decoding = 'async';
  // A picture's server must not learn where our page lives.
  img.setAttribute('referrerpolicy', 'no-referrer');

  const handle = doc.createElement('span');
  handle.className = 'image-resize-handle';
  handle.contentEditable = 'false';

  frame.append(img, handle);
  dom.append(frame);

  const render = () => {
    img.src = displayAddress(node.attrs.src, pictureGeneration(view.dom));
    img.alt = node.attrs.alt ?? '';
    img.title = node.attrs.title ?? '';
    img.style.width = node.attrs.width ? `${node.attrs.width}px` : '';
  };
  render();

  handle.addEventListener('mousedown', (press) => {
    press.preventDefault();
    press.stopPropagation();
    const startWidth = img.getBoundingClientRect().width;
    const widthAfter = (dx: number) => Math.max(IMAGE_MIN_WIDTH, Math.round(startWidth + dx));
    followHorizontalDrag(
      press,
      (dx) => {
        img.style.width = `${widthAfter(dx)}px`;
      },
      (dx) => setNodeAttrs(view, positionOf(getPos), { width: widthAfter(dx) }),
    );
  });

  return {
    dom,
    ...blockViewBasics(dom, 'image-block--selected', () => node, (next) => {
      node = next;
      render();
    }),
    // The view owns everything inside the block.
    ignoreMutation: () => true,
  };
}

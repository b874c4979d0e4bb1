import Image from '@tiptap/extension-image';
import { createImageView } from './image-view';
import { leadingInteger } from './parse-int';

/**
 * Picture with a pixel `width` and a resizable node view. Inline, so a row of
 * badges stays one row and a picture inside a link keeps the link's mark.
 */
export const SizedImage = Image.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      width: {
        default: null,
        parseHTML: (element) => leadingInteger(element.getAttribute('width') || element.style.width),
        renderHTML: (attributes) => (attributes.width ? { width: attributes.width } : {}),
      },
    };
  },

  addNodeView() {
    return createImageView;
  },
}).configure({ inline: true, allowBase64: true });

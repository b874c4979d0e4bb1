import Image from '@tiptap/extension-image';
import { createImageView } from './image-view';
import { leadingInteger } from './parse-int';

/** Block picture with a pixel `width` and a resizable node view. */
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
}).configure({ inline: false, allowBase64: true });

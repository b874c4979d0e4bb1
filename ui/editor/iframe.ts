import { mergeAttributes, Node } from '@tiptap/core';
import { createIframeView, IFRAME_ALLOW, IFRAME_REFERRER_POLICY } from './iframe-view';
import { leadingInteger } from './parse-int';

export const IFRAME_DEFAULT_WIDTH = 640;
export const IFRAME_DEFAULT_HEIGHT = 360;

export interface IframeAttributes {
  src?: string | null;
  width?: number;
  height?: number;
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    iframe: {
      /** Inserts an embedded frame in place of the selection. */
      setIframe: (attributes: IframeAttributes) => ReturnType;
    };
  }
}

/**
 * An embedded web page (a video, a map). The address is kept as read whatever it
 * holds; only the node view decides whether it is safe to load.
 */
export const Iframe = Node.create({
  name: 'iframe',
  group: 'block',
  atom: true,
  draggable: true,
  selectable: true,

  addAttributes() {
    return {
      src: { default: null },
      width: {
        default: IFRAME_DEFAULT_WIDTH,
        parseHTML: (element) => leadingInteger(element.getAttribute('width')) ?? IFRAME_DEFAULT_WIDTH,
      },
      height: {
        default: IFRAME_DEFAULT_HEIGHT,
        parseHTML: (element) => leadingInteger(element.getAttribute('height')) ?? IFRAME_DEFAULT_HEIGHT,
      },
    };
  },

  parseHTML() {
    return [{ tag: 'iframe' }];
  },

  renderHTML({ HTMLAttributes }) {
    // The frame's powers are fixed here, never taken from the document that was read.
    return [
      'iframe',
      mergeAttributes(HTMLAttributes, {
        frameborder: '0',
        referrerpolicy: IFRAME_REFERRER_POLICY,
        allowfullscreen: 'true',
        allow: IFRAME_ALLOW,
      }),
    ];
  },

  addCommands() {
    return {
      setIframe:
        (attributes) =>
        ({ commands }) =>
          commands.insertContent({ type: this.name, attrs: attributes }),
    };
  },

  addNodeView() {
    return createIframeView;
  },
});

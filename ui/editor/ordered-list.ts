import OrderedList from '@tiptap/extension-ordered-list';

/**
 * The library's ordered list with its HTML `type` ("a" for the lettered list, "A"
 * kept as read). An unreadable `start` falls back to 1 rather than writing "NaN".
 */
export const LetteredOrderedList = OrderedList.extend({
  addAttributes() {
    return {
      start: {
        default: 1,
        parseHTML: (element) => {
          const start = parseInt(element.getAttribute('start') ?? '', 10);
          return Number.isNaN(start) ? 1 : start;
        },
      },
      type: {
        default: null,
        parseHTML: (element) => element.getAttribute('type') || null,
        renderHTML: (attributes) => (attributes.type ? { type: attributes.type } : {}),
      },
    };
  },
});

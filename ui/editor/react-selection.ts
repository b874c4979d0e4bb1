const property = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'contentEditable');

/**
 * Keeps React from saving and restoring the selection inside the editor around its commits.
 * While an element whose `contentEditable` reads "true" has the focus, every React commit in
 * the page counts the characters up to the caret through that element's whole text before
 * and after: in a long document each commit (the counts, the outline, a toolbar button) then
 * walks the whole editor. ProseMirror keeps the editor's selection itself, so the editor's
 * element reads as "inherit" there; its attribute, and so the browser's editing, stay as
 * they are.
 */
export function keepReactSelectionOut(dom: HTMLElement): void {
  if (!property?.get || !property.set) return;
  const { get, set } = property;
  Object.defineProperty(dom, 'contentEditable', {
    configurable: true,
    get() {
      const value = get.call(dom) as string;
      return value === 'true' ? 'inherit' : value;
    },
    set(value: string) {
      set.call(dom, value);
    },
  });
}

// Where the page's keys go, told to the host as the focus moves. A page that is lost has its
// untaken keys typed again into the document after the reload; keys it took in the find field
// or a popup were never the document's, so the host must know where each key went.

/** The name of where keys typed into `element` go, or null for the document itself. */
export function placeOf(element: Element | null, documentRoot: Element | null): string | null {
  // Inputs inside the document's own node views sit under a contenteditable="false" wrapper.
  const editable = element?.closest('[contenteditable]');
  if (element && documentRoot?.contains(element) && editable && editable.getAttribute('contenteditable') !== 'false') return null;
  if (!element || element === element.ownerDocument.body || element === element.ownerDocument.documentElement)
    return 'the page outside the document';
  const label = element.getAttribute('aria-label') ?? element.getAttribute('placeholder') ?? element.getAttribute('title');
  const field = element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement;
  if (label) return field ? `the \u201c${label}\u201d field` : `\u201c${label}\u201d`;
  return field ? 'a field outside the document' : 'the page outside the document';
}

/**
 * Tells `tell` where keys go from the `seen()`th key on, each time that changes. Focus that
 * leaves the window (another window is active) takes no keys of this page and says nothing.
 */
export function watchKeysAim(
  target: Window,
  documentRoot: () => Element | null,
  seen: () => number,
  tell: (keys: number, place: string | null) => void,
): () => void {
  let told: string | null = null;
  const look = () => {
    const doc = target.document;
    if (!doc.hasFocus()) return;
    const place = placeOf(doc.activeElement, documentRoot());
    if (place === told) return;
    told = place;
    tell(seen(), place);
  };
  // Focus leaving for nothing is known only once it has gone.
  const onFocusOut = (event: FocusEvent) => {
    if (event.relatedTarget === null) setTimeout(look, 0);
  };
  target.addEventListener('focusin', look, { capture: true });
  target.addEventListener('focusout', onFocusOut, { capture: true });
  return () => {
    target.removeEventListener('focusin', look, { capture: true });
    target.removeEventListener('focusout', onFocusOut, { capture: true });
  };
}

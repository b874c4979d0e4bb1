import type { Editor } from '@tiptap/core';
import { getMarkRange } from '@tiptap/core';
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { addressFromInput } from './link-address';
import { applyLinkAtElement, applyLinkAtSelection } from './link-editing';
import { isWebAddress } from './web-address';
import { useDismiss } from './use-dismiss';

interface OpenLink {
  href: string;
  /** The link clicked; null for a link still to be made at the selection. */
  element: HTMLAnchorElement | null;
  top: number;
  left: number;
}

/** The link key: Ctrl+K (Cmd+K). */
export function isLinkKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): boolean {
  return (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'k';
}

/** The link element at the selection's start, when the selection lies in a link. */
function linkElementAtSelection(editor: Editor): HTMLAnchorElement | null {
  const { state, view } = editor;
  const $from = state.selection.$from;
  const range = getMarkRange($from, state.schema.marks.link) ?? getMarkRange(state.doc.resolve(Math.min($from.pos + 1, state.doc.content.size)), state.schema.marks.link);
  if (!range) return null;
  const { node } = view.domAtPos(range.from + 1);
  const element = node instanceof Element ? node : node.parentElement;
  const anchor = element?.closest('a');
  return anchor && view.dom.contains(anchor) ? anchor : null;
}

/** The selected text when it is itself a web address ("example.org/page"), to start a new link with. */
function selectedAddress(editor: Editor): string {
  const { from, to } = editor.state.selection;
  const text = editor.state.doc.textBetween(from, to, '\n').trim();
  if (text === '' || /\s/.test(text)) return '';
  return isWebAddress(addressFromInput(text)) ? text : '';
}

/** The small menu that a click on a link opens: open, edit or remove the link. */
export function LinkMenu({ editor, onOpen }: { editor: Editor; onOpen: (href: string) => void }) {
  const [link, setLink] = useState<OpenLink | null>(null);
  const [editing, setEditing] = useState(false);
  const [field, setField] = useState('');
  const menu = useRef<HTMLDivElement>(null);

  const close = () => {
    setLink(null);
    setEditing(false);
    setField('');
  };

  useEffect(() => {
    const dom = editor.view.dom;
    const onClick = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : (event.target as Node | null)?.parentElement;
      const anchor = target?.closest('a');
      if (!anchor || !dom.contains(anchor) || anchor.classList.contains('wikilink')) return;
      // Links are edited here, never followed inside the page.
      event.preventDefault();
      const box = anchor.getBoundingClientRect();
      setLink({ href: anchor.getAttribute('href') ?? '', element: anchor, top: box.bottom + 6, left: box.left });
      setEditing(false);
      setField('');
    };
    // Ctrl+K: the link at the selection to edit, or a new one for the selected text, its
    // address filled in when the text is one.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !isLinkKey(event) || !editor.isEditable) return;
      event.preventDefault();
      const anchor = linkElementAtSelection(editor);
      const at = editor.view.coordsAtPos(editor.state.selection.from);
      const box = anchor?.getBoundingClientRect() ?? { bottom: at.bottom, left: at.left };
      const href = anchor?.getAttribute('href') ?? '';
      setLink({ href, element: anchor, top: box.bottom + 6, left: box.left });
      setField(anchor ? href : selectedAddress(editor));
      setEditing(true);
    };
    dom.addEventListener('click', onClick);
    dom.addEventListener('keydown', onKeyDown);
    return () => {
      dom.removeEventListener('click', onClick);
      dom.removeEventListener('keydown', onKeyDown);
    };
  }, [editor]);

  useDismiss(link !== null, (target) => !!menu.current?.contains(target), close);
  useEffect(() => {
    if (!link) return;
    // Capturing, so scrolling any element closes the menu, not only the page.
    const onScroll = () => close();
    document.addEventListener('scroll', onScroll, true);
    return () => document.removeEventListener('scroll', onScroll, true);
  }, [link]);

  if (!link) return null;

  const apply = (href: string) => {
    close();
    try {
      if (link.element) applyLinkAtElement(editor, link.element, href);
      else if (href !== '') makeLink(editor, href);
      else editor.commands.focus();
    } catch (error) {
      console.error('link update failed', error);
    }
  };

  const cancel = () => {
    close();
    editor.commands.focus();
  };

  const open = () => {
    // Refusals are the opener's to report; the menu closes either way.
    onOpen(link.href);
    close();
  };

  const onFieldKey = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      apply(field.trim());
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancel();
    }
  };

  return (
    <div className="link-menu" ref={menu} style={{ top: link.top, left: link.left }}>
      {editing ? (
        <div className="link-menu-edit">
          <input
            className="link-menu-input"
            type="url"
            placeholder="https://…"
            autoFocus
            value={field}
            onChange={(event) => setField(event.target.value)}
            onKeyDown={onFieldKey}
          />
          <button type="button" className="link-menu-btn link-menu-btn--primary" onClick={() => apply(field.trim())}>
            Apply
          </button>
        </div>
      ) : (
        <div className="link-menu-view">
          <button type="button" className="link-menu-url" title={link.href} onClick={open}>
            {link.href === '' ? '(no address)' : link.href}
          </button>
          <div className="link-menu-actions">
            <button type="button" className="link-menu-btn" onClick={open}>
              Open
            </button>
            <button
              type="button"
              className="link-menu-btn"
              onClick={() => {
                setField(link.href);
                setEditing(true);
              }}
            >
              Edit
            </button>
            <button type="button" className="link-menu-btn link-menu-btn--danger" onClick={() => apply('')}>
              Remove
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

/** A new link at the selection: the selected text becomes it, or the address itself where nothing is selected. */
function makeLink(editor: Editor, typed: string): void {
  if (!editor.state.selection.empty) {
    applyLinkAtSelection(editor, typed);
    return;
  }
  const from = editor.state.selection.from;
  editor.chain().focus().insertContent(typed).run();
  editor.commands.setTextSelection({ from, to: from + typed.length });
  if (!applyLinkAtSelection(editor, typed)) {
    // Refused: the address typed stays as plain text, as the writer typed it.
    editor.commands.setTextSelection(from + typed.length);
    return;
  }
  editor.commands.setTextSelection(from + typed.length);
}

import type { Editor } from '@tiptap/core';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { applyLinkAtElement } from './link-editing';
import { useDismiss } from './use-dismiss';

interface OpenLink {
  href: string;
  element: HTMLAnchorElement;
  top: number;
  left: number;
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
    dom.addEventListener('click', onClick);
    return () => dom.removeEventListener('click', onClick);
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
      applyLinkAtElement(editor, link.element, href);
    } catch (error) {
      console.error('link update failed', error);
    }
  };

  const open = () => {
    // Refusals are the opener's to report; the menu closes either way.
    onOpen(link.href);
    close();
  };

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      apply(field.trim());
    } else if (event.key === 'Escape') {
      close();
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

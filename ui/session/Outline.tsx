import type { Editor as TiptapEditor } from '@tiptap/core';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { currentHeadingIndex, headingsOf, outlineTree, sameOutline, type Heading, type OutlineHeading } from '../editor/outline';
import { revealRange } from '../editor/reveal';
import * as host from './host';
import type { SourceOutline } from './source-switch';
import './outline.css';

// The outline follows edits after a short pause, not on every key press.
const REFRESH_DELAY_MS = 300;
// The section being read is the one whose heading is above this share of the editor area's height.
const READING_LINE = 1 / 3;
// Where a heading the panel goes to is placed, as a share of the area's height.
const HEADING_PLACE = 1 / 4;

/** The outline's key: Ctrl+Shift+O (the native menu binds it too and sends "toggleOutline"). */
export function isOutlineKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): boolean {
  return (event.ctrlKey || event.metaKey) && event.shiftKey && !event.altKey && event.key.toLowerCase() === 'o';
}

/**
 * A side panel listing the document's headings as a tree; a click goes to the heading. While
 * `source` is given (the Markdown text is shown), the headings are the text's.
 */
export function Outline({ editor, source = null }: { editor: TiptapEditor | null; source?: SourceOutline | null }) {
  const [open, setOpen] = useState(false);
  // What the panel shows. Typing moves the headings below the caret without changing them: the
  // list is replaced only when a heading's text or level changes, and their positions now are
  // kept apart, so a key press never renders the panel again.
  const [headings, setHeadings] = useState<Heading[]>([]);
  const positionsRef = useRef<number[]>([]);
  const [current, setCurrent] = useState(-1);

  useEffect(() => {
    const toggle = () => setOpen((value) => !value);
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !isOutlineKey(event)) return;
      event.preventDefault();
      toggle();
    };
    document.addEventListener('keydown', onKeyDown);
    const subscription = host.onMenuCommand((command) => {
      if (command === 'toggleOutline') toggle();
    });
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      subscription.then(
        (unsubscribe) => unsubscribe(),
        () => undefined,
      );
    };
  }, []);

  // The text's headings, read again after a pause in its edits.
  useEffect(() => {
    if (!source || !open) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const refresh = () => {
      timer = null;
      const next = source.headings();
      positionsRef.current = next.map((heading) => heading.pos);
      setHeadings((shown) => (sameOutline(shown, next) ? shown : next));
      setCurrent(-1);
    };
    refresh();
    const unsubscribe = source.subscribe(() => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(refresh, REFRESH_DELAY_MS);
    });
    return () => {
      if (timer !== null) clearTimeout(timer);
      unsubscribe();
    };
  }, [source, open]);

  // The headings, read again after edits while the panel is open.
  useEffect(() => {
    if (!editor || !open || source) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const refresh = () => {
      timer = null;
      if (editor.isDestroyed) return;
      const next = headingsOf(editor.state.doc);
      positionsRef.current = next.map((heading) => heading.pos);
      setHeadings((shown) => (sameOutline(shown, next) ? shown : next));
    };
    const onTransaction = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      if (!transaction.docChanged) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(refresh, REFRESH_DELAY_MS);
    };
    refresh();
    editor.on('transaction', onTransaction);
    return () => {
      if (timer !== null) clearTimeout(timer);
      editor.off('transaction', onTransaction);
    };
  }, [editor, open, source]);

  // The current section follows the scrolling.
  useEffect(() => {
    if (!editor || !open || source) return;
    const area = editor.view.dom.closest('.editor-container');
    if (!area) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const positions = positionsRef.current;
      const line = area.getBoundingClientRect().top + area.clientHeight * READING_LINE;
      const topOf = (index: number) => {
        const node = editor.view.nodeDOM(positions[index]);
        return node instanceof Element ? node.getBoundingClientRect().top : Number.NEGATIVE_INFINITY;
      };
      setCurrent(currentHeadingIndex(positions.length, topOf, line));
    };
    const onScroll = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    area.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      area.removeEventListener('scroll', onScroll);
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [editor, open, headings, source]);

  const goTo = useCallback(
    (index: number) => {
      const pos = positionsRef.current[index];
      if (source && pos !== undefined) {
        source.goTo(pos);
        return;
      }
      if (!editor || pos === undefined) return;
      editor.chain().focus(undefined, { scrollIntoView: false }).setTextSelection(pos + 1).run();
      const heading = editor.state.doc.nodeAt(pos);
      // Above the reading line, so the panel marks the section jumped to as the one being read.
      revealRange(editor.view, pos + 1, pos + Math.max(1, (heading?.nodeSize ?? 2) - 1), HEADING_PLACE);
    },
    [editor, source],
  );

  const tree = useMemo(() => outlineTree(headings), [headings]);

  if (!open) return null;
  return (
    <nav className="outline-panel" aria-label="Outline">
      <div className="outline-title">Outline</div>
      {headings.length === 0 ? <div className="outline-empty">No headings</div> : <OutlineList items={tree} current={current} goTo={goTo} />}
    </nav>
  );
}

interface EntryProps {
  item: OutlineHeading;
  /** The current heading's index while it is this entry or under it, else -1. */
  current: number;
  goTo: (index: number) => void;
}

/** The index of the last heading under an entry (its own when it has none). */
function lastIndexUnder(item: OutlineHeading): number {
  let last = item;
  while (last.children.length > 0) last = last.children[last.children.length - 1];
  return last.index;
}

function OutlineList({ items, current, goTo }: { items: OutlineHeading[]; current: number; goTo: (index: number) => void }) {
  return (
    <ul className="outline-list">
      {items.map((item) => (
        <OutlineEntry
          key={item.index}
          item={item}
          current={current >= item.index && current <= lastIndexUnder(item) ? current : -1}
          goTo={goTo}
        />
      ))}
    </ul>
  );
}

// An entry renders again only when the current heading comes into it or leaves it: following
// the scrolling through a long document touches two entries, not the whole panel.
const OutlineEntry = memo(function OutlineEntry({ item, current, goTo }: EntryProps) {
  return (
    <li className="outline-entry">
      <button
        type="button"
        className={`outline-item outline-item--h${item.level}${item.index === current ? ' outline-item--current' : ''}`}
        title={item.text}
        onClick={() => goTo(item.index)}
      >
        {item.text || '\u00a0'}
      </button>
      {item.children.length > 0 && <OutlineList items={item.children} current={current} goTo={goTo} />}
    </li>
  );
});

import type { Editor } from '@tiptap/core';
import type { EditorView } from '@tiptap/pm/view';
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';

/** How close to a row's lower edge the pointer must be, above or below. */
export const ROW_EDGE_ZONE = 5;
/** The lowest a row can be dragged. */
export const MIN_ROW_HEIGHT = 24;
// The bar is 6 px high and straddles the edge.
const BAR_OFFSET = 3;

interface Bar {
  row: HTMLTableRowElement;
  top: number;
  left: number;
  width: number;
}

function barFor(row: HTMLTableRowElement): Bar {
  const box = row.getBoundingClientRect();
  return { row, top: box.bottom, left: box.left, width: box.width };
}

function sameBar(a: Bar | null, b: Bar | null): boolean {
  return a === b || (!!a && !!b && a.row === b.row && a.top === b.top && a.left === b.left && a.width === b.width);
}

/** Writes the row's new height into the document as one change; throws when the row is gone. */
export function commitRowHeight(view: EditorView, row: HTMLTableRowElement, height: number): void {
  if (!row.isConnected || !view.dom.contains(row)) throw new Error('the row has left the document');
  const $pos = view.state.doc.resolve(view.posAtDOM(row, 0));
  for (let depth = $pos.depth; depth > 0; depth -= 1) {
    const node = $pos.node(depth);
    if (node.type.name !== 'tableRow') continue;
    if (node.attrs.height === height) return;
    view.dispatch(view.state.tr.setNodeMarkup($pos.before(depth), undefined, { ...node.attrs, height }));
    return;
  }
  throw new Error('no table row at the resized element');
}

/** A bar on the lower edge of the table row under the pointer; dragging it sets the row's height. */
export function TableRowResizer({ editor }: { editor: Editor }) {
  const [bar, setBarState] = useState<Bar | null>(null);
  const barElement = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const endDrag = useRef<(() => void) | null>(null);

  const setBar = (next: Bar | null) => setBarState((current) => (sameBar(current, next) ? current : next));

  useEffect(() => {
    const dom = editor.view.dom;
    const onMove = (event: MouseEvent) => {
      if (dragging.current) return;
      const target = event.target instanceof Element ? event.target : null;
      const row = target?.closest('tr');
      if (!row || !dom.contains(row)) {
        setBar(null);
        return;
      }
      const next = barFor(row);
      setBar(Math.abs(event.clientY - next.top) <= ROW_EDGE_ZONE ? next : null);
    };
    const onLeave = (event: MouseEvent) => {
      if (dragging.current) return;
      // The bar straddles the edge outside the editor's element: moving onto it keeps it.
      if (event.relatedTarget instanceof Node && barElement.current?.contains(event.relatedTarget)) return;
      setBar(null);
    };
    dom.addEventListener('mousemove', onMove);
    dom.addEventListener('mouseleave', onLeave);
    return () => {
      dom.removeEventListener('mousemove', onMove);
      dom.removeEventListener('mouseleave', onLeave);
      endDrag.current?.();
    };
  }, [editor]);

  if (!bar) return null;

  const onBarLeave = (event: ReactMouseEvent) => {
    if (dragging.current) return;
    // Back over the editor its own moves decide; anywhere else the bar goes.
    if (event.relatedTarget instanceof Node && editor.view.dom.contains(event.relatedTarget)) return;
    setBar(null);
  };

  const startDrag = (event: ReactMouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const { row } = bar;
    const doc = row.ownerDocument;
    const startY = event.clientY;
    const startHeight = row.getBoundingClientRect().height;
    const inlineHeight = row.style.height;
    const heightAt = (y: number) => Math.max(MIN_ROW_HEIGHT, Math.round(startHeight + y - startY));
    dragging.current = true;

    const move = (moveEvent: MouseEvent) => {
      row.style.height = `${heightAt(moveEvent.clientY)}px`;
      setBar(barFor(row));
    };
    const detach = () => {
      doc.removeEventListener('mousemove', move);
      doc.removeEventListener('mouseup', release);
      dragging.current = false;
      endDrag.current = null;
    };
    const release = (upEvent: MouseEvent) => {
      detach();
      const height = heightAt(upEvent.clientY);
      try {
        commitRowHeight(editor.view, row, height);
      } catch (error) {
        row.style.height = inlineHeight;
        console.error('row resize failed', error);
      }
      setBar(null);
    };
    doc.addEventListener('mousemove', move);
    doc.addEventListener('mouseup', release);
    endDrag.current = detach;
  };

  return (
    <div
      ref={barElement}
      className="table-row-resizer"
      style={{ top: bar.top - BAR_OFFSET, left: bar.left, width: bar.width }}
      onMouseDown={startDrag}
      onMouseLeave={onBarLeave}
    />
  );
}

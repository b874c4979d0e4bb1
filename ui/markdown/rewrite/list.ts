import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Tokens } from 'marked';
import { itemFirstLine, writtenChildren } from '../nodes/lists';
import { freshLines, locateChildren, registerKind, solid, writeBlock, writeChildren, type Child, type Context, type Line, type Source } from './block';

/** An item's marker as written: indentation, bullet or number and delimiter, the spaces after it, a task box. */
interface Marker {
  lead: string;
  bullet: string;
  number?: number;
  space: string;
  box?: string;
  boxSpace?: string;
}

const MARKER = /^( {0,3})([*+-]|(\d{1,9})[.)])( {1,4}(?! )|$)/;
const BOX = /^\[([ xX])\]([ \t]+|$)/;

function parseMarker(line: string, task: boolean): { marker: Marker; rest: string } | undefined {
  const m = MARKER.exec(line);
  if (!m) return undefined;
  const marker: Marker = { lead: m[1], bullet: m[2], space: m[4], number: m[3] === undefined ? undefined : Number(m[3]) };
  let rest = line.slice(m[0].length);
  if (task) {
    const box = BOX.exec(rest);
    if (!box) return undefined;
    marker.box = box[1];
    marker.boxSpace = box[2] || ' ';
    rest = rest.slice(box[0].length);
  }
  return { marker, rest };
}

/** Columns an item's continuation lines are indented by. */
function indentOf(marker: Marker): number {
  return marker.lead.length + marker.bullet.length + Math.max(1, marker.space.length);
}

function head(marker: Marker, node: ProseMirrorNode): string {
  let text = marker.lead + marker.bullet + (marker.space || ' ');
  if (node.type.name === 'taskItem') {
    const box = node.attrs.checked ? (marker.box === 'X' ? 'X' : 'x') : ' ';
    text += `[${box}]${marker.boxSpace ?? ' '}`;
  }
  return text;
}

/** The marker of an item added after `previous`: the same form, the next number. */
function following(previous: Marker, ordered: boolean): Marker {
  if (!ordered || previous.number === undefined) return { ...previous, box: ' ' };
  const number = previous.number + 1;
  const width = String(previous.number).length;
  // Keep the text column when the number grows a digit and the spacing allows it.
  const space = String(number).length > width && previous.space.length > 1 ? previous.space.slice(1) : previous.space;
  return { ...previous, number, bullet: `${number}${previous.bullet.slice(-1)}`, space, box: ' ' };
}

/** An item's inner lines (marker and indentation taken off) and the children found in them. */
function itemInner(source: Source, task: boolean): { marker: Marker; inner: string[]; children: Child[] } | undefined {
  const parsed = parseMarker(source.lines[0], task);
  if (!parsed) return undefined;
  const indent = indentOf(parsed.marker);
  const inner = [parsed.rest];
  for (const line of source.lines.slice(1)) {
    const spaces = /^ */.exec(line)![0].length;
    inner.push(line.slice(Math.min(spaces, indent)));
  }
  const token = source.token as Tokens.ListItem;
  const tokens = solid(token.tokens);
  const opened = writtenChildren(source.node);
  if (tokens.length !== opened.length) return undefined;
  const raws = tokens.map((t) => t.raw.replace(/^\[[ xX]\][ \t]+/, ''));
  const children = locateChildren(opened, inner, tokens, raws);
  if (!children) return undefined;
  return { marker: parsed.marker, inner, children };
}

/**
 * A list that is new inside an opened list, written like its neighbours: the
 * same bullet or delimiter, tight or loose like them.
 */
function freshList(node: ProseMirrorNode, like: Marker, loose: boolean, context: Context): Line[] {
  const ordered = node.type.name === 'orderedList';
  if (node.attrs.type) return freshLines(node, context); // lettered: stored as HTML
  let marker: Marker;
  if ((like.number !== undefined) === ordered) marker = { ...like, lead: '' };
  else marker = ordered ? { lead: '', bullet: '1.', number: 1, space: ' ' } : { lead: '', bullet: '-', space: ' ' };
  if (ordered) {
    const start = (node.attrs.start as number | undefined) ?? 1;
    marker = { ...marker, number: start, bullet: `${start}${marker.bullet.slice(-1)}` };
  }
  marker = { ...marker, box: ' ', boxSpace: marker.boxSpace ?? ' ' };
  const lines: Line[] = [];
  node.forEach((item, _offset, i) => {
    if (i > 0 && loose) lines.push({ text: '' });
    lines.push(...writeItem(item, undefined, marker, loose, context));
    marker = following(marker, ordered);
  });
  return lines;
}

const isList = (node: ProseMirrorNode) => /^(bulletList|orderedList|taskList)$/.test(node.type.name);

function writeItem(node: ProseMirrorNode, source: Source | undefined, marker: Marker, loose: boolean, context: Context): Line[] {
  const gap = loose ? [''] : [];
  const parsed = source && itemInner(source, node.type.name === 'taskItem');
  let body: Line[];
  if (parsed) {
    body = writeChildren(parsed.children, writtenChildren(node), parsed.inner, {
      gap,
      write: (child, opened) =>
        !opened && isList(child) ? freshList(child, parsed.marker, loose, context) : writeBlock(opened?.source, child, context),
    });
  } else {
    body = [];
    writtenChildren(node).forEach((child, i) => {
      if (i > 0) body.push(...gap.map((text) => ({ text })));
      body.push(...(isList(child) ? freshList(child, marker, loose, context) : freshLines(child, context)));
    });
  }
  const first = head(parsed?.marker ?? marker, node);
  const indent = ' '.repeat(indentOf(parsed?.marker ?? marker));
  if (body.length === 0) body = [{ text: '' }];
  return body.map((line, i) => {
    if (i === 0) {
      const text = line.text === '' ? first.trimEnd() : first + itemFirstLine(first, line.text);
      return source && text === source.lines[0] ? { text, from: 0 } : { text };
    }
    // The item's first line holds its marker: its text elsewhere is indented like any other.
    if (source && line.from !== undefined && line.from > 0) return { text: source.lines[line.from], from: line.from };
    return { text: line.text === '' ? '' : indent + line.text };
  });
}

registerKind('list', {
  write(source, node, context) {
    const token = source.token as Tokens.List;
    const task = node.type.name === 'taskList';
    if (token.items.length !== source.node.childCount) return undefined;
    const children = locateChildren(source.node, source.lines, token.items);
    if (!children) return undefined;
    const markers = new Map<ProseMirrorNode, Marker>();
    for (const child of children) {
      const parsed = parseMarker(child.source.lines[0], task);
      if (!parsed) return undefined;
      markers.set(child.source.node, parsed.marker);
    }
    const firstMarker = markers.get(children[0].source.node)!;
    return writeChildren(children, node, source.lines, {
      gap: token.loose ? [''] : [],
      write: (item, opened, previous) => {
        const before = previous && markers.get(previous);
        let marker = opened ? markers.get(opened.source.node)! : before ? following(before, token.ordered) : firstMarker;
        if (!opened && !before && token.ordered) marker = { ...marker, number: node.attrs.start ?? 1, bullet: `${node.attrs.start ?? 1}${marker.bullet.slice(-1)}` };
        markers.set(item, marker);
        return writeItem(item, opened?.source, marker, token.loose, context);
      },
    });
  },
});

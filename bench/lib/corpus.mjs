// Real Markdown of a given size: the README files of the installed npm packages, one after
// another in a fixed order, cut at a line break.
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

function readmes(root) {
  const found = [];
  const visit = (dir, depth) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (/^readme\.md$/i.test(name)) found.push(readFileSync(path, 'utf8').replace(/\r\n?/g, '\n'));
      else if (depth > 0 && !name.startsWith('.') && statSync(path).isDirectory()) visit(path, depth - 1);
    }
  };
  visit(root, 2);
  return found;
}

// A paragraph of its own near the middle of every document: where the key benchmarks put the
// caret "in the middle", found by each program's own find.
export const MIDDLE_MARKER = 'Midpointmarker';

// The blank line nearest the middle that is outside fenced code, where a paragraph can start.
function withMiddleMarker(text) {
  const lines = text.split('\n');
  const middle = text.length / 2;
  let fence = null;
  let offset = 0;
  let best = null;
  for (let i = 0; i < lines.length - 1; i++) {
    const opener = /^ {0,3}(`{3,}|~{3,})/.exec(lines[i]);
    if (opener && (!fence || (opener[1][0] === fence[0] && opener[1].length >= fence.length))) fence = fence ? null : opener[1];
    offset += lines[i].length + 1;
    if (!fence && lines[i].trim() === '' && /^\S/.test(lines[i + 1]) && (best == null || Math.abs(offset - middle) < Math.abs(best.offset - middle))) {
      best = { line: i + 1, offset };
    }
  }
  if (best == null) throw new Error('no place for the middle marker');
  lines.splice(best.line, 0, MIDDLE_MARKER, '');
  return lines.join('\n');
}

// At most `bytes` of UTF-8, ending at a line break.
function cutAt(text, bytes) {
  const cut = Buffer.from(text).subarray(0, bytes).toString('utf8').replace(/\uFFFD$/, '');
  return cut.slice(0, cut.lastIndexOf('\n') + 1);
}

export function writeCorpus(dir, sizes, root = 'node_modules') {
  const all = readmes(root);
  if (all.length === 0) throw new Error('no README files under node_modules');
  const files = {};
  for (const [label, bytes] of Object.entries(sizes)) {
    const parts = [];
    for (let i = 0, length = 0; length < bytes; i++) {
      parts.push(all[i % all.length] + '\n\n');
      length += Buffer.byteLength(parts.at(-1));
    }
    const cut = cutAt(withMiddleMarker(cutAt(parts.join(''), bytes)), bytes);
    files[label] = join(dir, `readmes-${label}.md`);
    writeFileSync(files[label], cut);
  }
  return files;
}

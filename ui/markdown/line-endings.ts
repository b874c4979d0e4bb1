/** Line endings: a file is written back with the line ending it was read with. */

export function withEol(text: string, eol: string): string {
  return eol === '\n' ? text : text.replace(/\n/g, eol);
}

/** The file's line ending: CRLF when most of its line breaks are. */
export function lineEnding(text: string): string {
  const crlf = text.match(/\r\n/g)?.length ?? 0;
  const all = text.match(/\n/g)?.length ?? 0;
  return crlf > all - crlf ? '\r\n' : '\n';
}

/** Maps an offset in the text with "\n" line breaks back to the original text. */
export function offsetMap(text: string): (offset: number) => number {
  if (!text.includes('\r\n')) return (offset) => offset;
  const shifts: number[] = []; // normalised offsets of the "\n" of each "\r\n"
  let removed = 0;
  for (let i = text.indexOf('\r\n'); i >= 0; i = text.indexOf('\r\n', i + 2)) {
    shifts.push(i - removed);
    removed++;
  }
  return (offset) => {
    let lo = 0;
    let hi = shifts.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (shifts[mid] < offset) lo = mid + 1;
      else hi = mid;
    }
    return offset + lo;
  };
}

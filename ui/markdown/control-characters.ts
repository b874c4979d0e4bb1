// Control characters in a file (NUL, form feed, escape…) that the editor would drop or fold
// into spaces are shown as the Unicode symbols for them (␀, ␌, ␛) and written back as the
// bytes they were. Tab, line feed and carriage return are text and stay as they are. A symbol
// that is itself text in such a file is shown followed by the text-style variation selector,
// which draws nothing, and written back as the symbol alone.

// Every C0 control but tab, line feed and carriage return, and DEL.
const CONTROLS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g;
// The symbols they are shown as are U+2400 plus the code, and U+2421 for DEL.
const DEL = 0x7f;
const SYMBOL_FOR_DEL = 0x2421;
/** VARIATION SELECTOR-15: after a symbol, the symbol is text. */
const AS_TEXT = '\ufe0e';
const SHOWN = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f\u2400-\u2408\u240b\u240c\u240e-\u241f\u2421]/g;
const WRITTEN = /[\u2400-\u2408\u240b\u240c\u240e-\u241f\u2421]\ufe0e?/g;
// A control followed by the selector would read back as a symbol that is text.
const AMBIGUOUS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]\ufe0e/;

/** The file cannot be shown without changing what it holds. */
export class UnrepresentableText extends Error {
  constructor() {
    super('it holds a control character followed by a variation selector, which Tessel could not show apart from a symbol');
    this.name = 'UnrepresentableText';
  }
}

/**
 * The text to show for a file's text, and whether control characters became symbols (the
 * save must then turn them back). Throws UnrepresentableText when that could not be undone.
 */
export function showControls(text: string): { text: string; shown: boolean } {
  CONTROLS.lastIndex = 0;
  if (!CONTROLS.test(text)) return { text, shown: false };
  if (AMBIGUOUS.test(text)) throw new UnrepresentableText();
  const shown = text.replace(SHOWN, (c) => {
    const code = c.charCodeAt(0);
    if (code >= 0x2400) return c + AS_TEXT;
    return String.fromCharCode(code === DEL ? SYMBOL_FOR_DEL : 0x2400 + code);
  });
  return { text: shown, shown: true };
}

/** The file's text for a document shown with `showControls`: its symbols become the controls again. */
export function writeControls(text: string): string {
  return text.replace(WRITTEN, (c) => {
    if (c.length === 2) return c[0];
    const code = c.charCodeAt(0);
    return String.fromCharCode(code === SYMBOL_FOR_DEL ? DEL : code - 0x2400);
  });
}

/**
 * Offsets in a text shown with `showControls` as offsets in the text `writeControls` makes of
 * it (each symbol that is text is one character shorter there); null where they are the same.
 */
export function writtenOffsets(shown: string): ((offset: number) => number) | null {
  const selectors: number[] = [];
  WRITTEN.lastIndex = 0;
  for (let m = WRITTEN.exec(shown); m; m = WRITTEN.exec(shown)) if (m[0].length === 2) selectors.push(m.index + 1);
  if (selectors.length === 0) return null;
  return (offset) => {
    // How many selectors lie before the offset.
    let lo = 0;
    let hi = selectors.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (selectors[mid] < offset) lo = mid + 1;
      else hi = mid;
    }
    return offset - lo;
  };
}

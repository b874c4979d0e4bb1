// Control characters in a file (NUL, form feed, escape…) that the editor would drop or fold
// into spaces are shown as the Unicode symbols for them (␀, ␌, ␛) and written back as the
// bytes they were. Tab, line feed and carriage return are text and stay as they are.

// Every C0 control but tab, line feed and carriage return, and DEL.
const CONTROLS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g;
// The symbols they are shown as: U+2400 plus the code, and U+2421 for DEL.
const SYMBOLS = /[\u2400-\u2408\u240b\u240c\u240e-\u241f\u2421]/g;
const DEL = 0x7f;
const SYMBOL_FOR_DEL = 0x2421;

/** The file cannot be shown without changing what it holds. */
export class UnrepresentableText extends Error {
  constructor() {
    super('it holds control characters as well as the symbols Tessel would show them as, which could not be told apart');
    this.name = 'UnrepresentableText';
  }
}

/**
 * The text to show for a file's text, and whether control characters became symbols (the
 * save must then turn them back). Throws UnrepresentableText when the file holds both.
 */
export function showControls(text: string): { text: string; shown: boolean } {
  CONTROLS.lastIndex = 0;
  if (!CONTROLS.test(text)) return { text, shown: false };
  SYMBOLS.lastIndex = 0;
  if (SYMBOLS.test(text)) throw new UnrepresentableText();
  const shown = text.replace(CONTROLS, (c) => {
    const code = c.charCodeAt(0);
    return String.fromCharCode(code === DEL ? SYMBOL_FOR_DEL : 0x2400 + code);
  });
  return { text: shown, shown: true };
}

/** The file's text for a document shown with `showControls`: its symbols become the controls again. */
export function writeControls(text: string): string {
  return text.replace(SYMBOLS, (c) => {
    const code = c.charCodeAt(0);
    return String.fromCharCode(code === SYMBOL_FOR_DEL ? DEL : code - 0x2400);
  });
}

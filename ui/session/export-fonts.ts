// The design's web fonts in an exported page. The page serves them as files beside itself;
// an export is one file, so each face it needs goes inside as a data address.
import { readAsDataUrl } from '../editor/pictures';

/** Family names as a `font-family` value lists them, unquoted, in lower case. */
export function familyNames(value: string): string[] {
  return value
    .split(',')
    .map((name) => name.trim().replace(/^(["'])(.*)\1$/, '$2').toLowerCase())
    .filter(Boolean);
}

/** Whether a `unicode-range` value covers any of `codePoints` (an empty value covers all). */
export function rangeCovers(range: string, codePoints: ReadonlySet<number>): boolean {
  if (!range.trim()) return true;
  for (const part of range.split(',')) {
    const m = /^\s*u\+([0-9a-f?]{1,6})(?:-([0-9a-f]{1,6}))?\s*$/i.exec(part);
    if (!m) return true; // a value not understood keeps the face
    const low = parseInt(m[1].replace(/\?/g, '0'), 16);
    const high = m[2] ? parseInt(m[2], 16) : parseInt(m[1].replace(/\?/g, 'f'), 16);
    for (const point of codePoints) if (point >= low && point <= high) return true;
  }
  return false;
}

/**
 * The families the drawn document uses, from the computed styles of its elements. The
 * window's own families around it (the interface's) draw none of its text and stay out.
 */
export function familiesIn(root: Element): Set<string> {
  const families = new Set<string>();
  const seen = new Set<string>();
  const view = root.ownerDocument.defaultView;
  if (!view) return families;
  const add = (element: Element) => {
    const key = `${element.localName}.${element.className}`;
    if (seen.has(key)) return;
    seen.add(key);
    for (const name of familyNames(view.getComputedStyle(element).fontFamily)) families.add(name);
  };
  add(root);
  for (const element of Array.from(root.querySelectorAll('*'))) add(element);
  return families;
}


export interface FontChoice {
  /** Families the document uses (lower case); faces of others are left out. */
  families: ReadonlySet<string>;
  /** The text the page shows: faces for none of its characters are left out. */
  text: string;
  /** Reads a font file; the page's own fetch by default. */
  load?: (address: string) => Promise<Blob>;
}

const URL_IN_SRC = /url\(\s*(["']?)([^"')]+)\1\s*\)/g;

/**
 * The page's style rules for an export: every rule but the font faces as they are, and each
 * face the document needs with its files inside.
 */
export async function exportStyles(sheets: Iterable<CSSStyleSheet>, choice: FontChoice): Promise<string> {
  const load = choice.load ?? (async (address: string) => (await fetch(address)).blob());
  const codePoints = new Set<number>();
  for (const character of choice.text) codePoints.add(character.codePointAt(0)!);
  for (let point = 0x20; point < 0x7f; point += 1) codePoints.add(point);
  const files = new Map<string, Promise<string | null>>();
  const embed = (address: string) => {
    let data = files.get(address);
    if (!data) {
      data = load(address).then(readAsDataUrl).catch(() => null);
      files.set(address, data);
    }
    return data;
  };

  const rules: Promise<string | null>[] = [];
  const walk = (list: Iterable<CSSStyleSheet>) => {
    for (const sheet of list) {
      let cssRules: CSSRuleList;
      try {
        cssRules = sheet.cssRules;
      } catch {
        continue; // a sheet from elsewhere cannot be read
      }
      const base = sheet.href ?? document.baseURI;
      for (const rule of Array.from(cssRules)) {
        if (rule instanceof CSSImportRule) {
          if (rule.styleSheet) walk([rule.styleSheet]);
          continue;
        }
        if (!(rule instanceof CSSFontFaceRule)) {
          rules.push(Promise.resolve(rule.cssText));
          continue;
        }
        const family = familyNames(rule.style.getPropertyValue('font-family'))[0] ?? '';
        if (!choice.families.has(family)) continue;
        if (!rangeCovers(rule.style.getPropertyValue('unicode-range'), codePoints)) continue;
        rules.push(inlineFace(rule, base, embed));
      }
    }
  };
  walk(sheets);
  return (await Promise.all(rules)).filter((rule): rule is string => rule !== null).join('\n');
}

/**
 * A face's rule with each file it names read in. A file that cannot be read is left out of its
 * sources rather than kept as an address beside the export, which would point at nothing; with
 * none left the face goes, and its text falls back to the system fonts its family names.
 */
async function inlineFace(rule: CSSFontFaceRule, base: string, embed: (address: string) => Promise<string | null>): Promise<string | null> {
  const style = rule.style;
  const sources = await Promise.all(
    splitSources(style.getPropertyValue('src')).map(async (source) => {
      const address = /url\(\s*(["']?)([^"')]+)\1\s*\)/.exec(source)?.[2];
      if (address === undefined) return source; // local(…): the reader's own copy, if any
      const data = await embed(new URL(address, base).href);
      return data ? source.replace(URL_IN_SRC, `url("${data}")`) : null;
    }),
  );
  const kept = sources.filter((source): source is string => source !== null);
  if (!kept.some((source) => source.includes('url('))) return null;
  const descriptors: string[] = [];
  for (let i = 0; i < style.length; i += 1) {
    const name = style.item(i);
    descriptors.push(`${name}: ${name === 'src' ? kept.join(', ') : style.getPropertyValue(name)};`);
  }
  return `@font-face { ${descriptors.join(' ')} }`;
}

/** The sources of a face's `src`, split at the commas between them. */
export function splitSources(src: string): string[] {
  const sources: string[] = [];
  let depth = 0;
  let quote = '';
  let start = 0;
  for (let i = 0; i < src.length; i += 1) {
    const c = src[i];
    if (quote) {
      if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '(') depth += 1;
    else if (c === ')') depth -= 1;
    else if (c === ',' && depth === 0) {
      sources.push(src.slice(start, i).trim());
      start = i + 1;
    }
  }
  sources.push(src.slice(start).trim());
  return sources.filter(Boolean);
}

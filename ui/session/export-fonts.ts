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

/** The families the drawn document uses, from the computed styles of its elements. */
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
  for (let element: Element | null = root; element; element = element.parentElement) add(element);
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
        rules.push(inlineFace(rule.cssText, base, embed));
      }
    }
  };
  walk(sheets);
  return (await Promise.all(rules)).filter((rule): rule is string => rule !== null).join('\n');
}

/** A face's rule with each file it names read in; null when none could be read. */
async function inlineFace(cssText: string, base: string, embed: (address: string) => Promise<string | null>): Promise<string | null> {
  const addresses = Array.from(cssText.matchAll(URL_IN_SRC), (m) => m[2]);
  const data = await Promise.all(addresses.map((address) => embed(new URL(address, base).href)));
  if (data.every((value) => value === null)) return null;
  let at = 0;
  return cssText.replace(URL_IN_SRC, (whole) => {
    const value = data[at++];
    return value ? `url("${value}")` : whole;
  });
}

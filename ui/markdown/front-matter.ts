/** Language of the code block that shows a file's front matter in the editor. */
export const FRONT_MATTER_LANGUAGE = 'front-matter';

export interface FrontMatter {
  /** The whole block as written, through the line break after its closing line. */
  raw: string;
  /** The lines between the delimiters, without the final line break. */
  body: string;
  /** The closing delimiter line, "---" or "...". */
  close: string;
}

// The first inner line may not be blank: "---" and an empty line is a rule.
const FRONT_MATTER = /^---[ \t]*\n(?:((?![ \t]*(?:\n|$))[\s\S]*?)\n)??((?:---|\.\.\.)[ \t]*)(?:\n|$)/;

/**
 * The front-matter block at the very start of a text with "\n" line breaks: a
 * "---" line, any lines, and a "---" or "..." line. Null when the text does not
 * start with one.
 */
export function splitFrontMatter(text: string): FrontMatter | null {
  const m = FRONT_MATTER.exec(text);
  if (!m) return null;
  return { raw: m[0], body: m[1] ?? '', close: m[2] };
}

/** The front-matter block for a body edited in the editor. */
export function writeFrontMatter(body: string, close = '---'): string {
  return body ? `---\n${body}\n${close}` : `---\n${close}`;
}

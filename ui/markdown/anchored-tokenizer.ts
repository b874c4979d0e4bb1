import { Tokenizer } from 'marked';

type Rules = Tokenizer['rules'];
type RuleSet = Record<string, unknown>;

/**
 * marked's tokenizer with its start-anchored rules made sticky. The rules begin
 * with `^` and are tried against the rest of the document at every block and
 * inline step; WebKit's regular expression engine, when such a rule fails, goes on
 * trying the later positions of that rest, which makes lexing quadratic in the
 * document's length (a 1 MB file took over a minute). A sticky rule is only tried
 * where it starts, so it matches exactly what the anchored one does.
 */
export class AnchoredTokenizer extends Tokenizer {
  constructor() {
    super();
    // The lexer hands its rules to the tokenizer by assignment; take them then.
    let current: Rules | undefined;
    Object.defineProperty(this, 'rules', {
      configurable: true,
      enumerable: true,
      get: () => current,
      set: (rules: Rules) => {
        current = rules && ({ ...rules, block: stickySet(rules.block), inline: stickySet(rules.inline) } as Rules);
      },
    });
  }

  // The setext heading rule runs before the paragraph rule on every block and is
  // slow in WebKit; it can only match where an underline comes before the next blank line.
  override lheading(src: string) {
    return mayBeSetextHeading(src) ? super.lheading(src) : undefined;
  }
}

/** A line of only "=" or "-" follows the first line, before any blank line. */
export function mayBeSetextHeading(src: string): boolean {
  let start = src.indexOf('\n');
  while (start >= 0) {
    const end = src.indexOf('\n', start + 1);
    const line = src.slice(start + 1, end < 0 ? src.length : end);
    if (UNDERLINE.test(line)) return true;
    if (BLANK.test(line)) return false;
    start = end;
  }
  return false;
}

const UNDERLINE = /^ {0,3}(?:=+|-+) *$/;
const BLANK = /^\s*$/;

const convertedSets = new WeakMap<object, RuleSet>();

function stickySet<T extends object>(set: T): T {
  let result = convertedSets.get(set);
  if (!result) {
    result = Object.fromEntries(Object.entries(set).map(([name, rule]) => [name, rule instanceof RegExp ? sticky(rule) : rule]));
    convertedSets.set(set, result);
  }
  return result as T;
}

/** The rule tried only at the start of its input, or the rule itself when it searches. */
function sticky(rule: RegExp): RegExp {
  if (!rule.source.startsWith('^') || /[gmy]/.test(rule.flags)) return rule;
  const anchored = new RegExp(rule.source, `${rule.flags}y`);
  // marked calls exec and test with a fresh input each time: always start at its beginning.
  anchored.exec = function exec(this: RegExp, input: string) {
    this.lastIndex = 0;
    return RegExp.prototype.exec.call(this, input);
  };
  return anchored;
}

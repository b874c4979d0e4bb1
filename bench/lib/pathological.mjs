// Inputs built to make a Markdown lexer work hard, each at a few sizes (kB), so a table can show
// how the time to open grows with the size: linear means doubling the size doubles the time.

function repeatTo(unit, bytes) {
  return unit.repeat(Math.max(1, Math.round(bytes / unit.length)));
}

export const PATHOLOGICAL = [
  { name: '"[a]" repeated', make: (kb) => repeatTo('[a]', kb * 1000), sizes: [30, 60, 120] },
  { name: '"==a " repeated', make: (kb) => repeatTo('==a ', kb * 1000), sizes: [30, 60, 120] },
  { name: '"[[a" repeated', make: (kb) => repeatTo('[[a', kb * 1000), sizes: [30, 60, 120] },
  { name: '"*a **b _c __d " repeated', make: (kb) => repeatTo('*a **b _c __d ', kb * 1000), sizes: [5, 10, 20] },
  { name: 'one line of "- "', make: (kb) => repeatTo('- ', kb * 1000) + 'x', sizes: [1, 2, 4] },
  { name: '">" nesting', make: (kb) => repeatTo('>', kb * 1000) + ' x', sizes: [2.5, 5, 10] },
  {
    name: 'footnotes, each referred to and defined',
    make: (kb) => {
      const count = Math.round((kb * 1000) / 28);
      const refs = Array.from({ length: count }, (_, i) => `w${i}[^${i + 1}]`).join(' ');
      return `${refs}\n\n${Array.from({ length: count }, (_, i) => `[^${i + 1}]: Note ${i + 1}.`).join('\n')}\n`;
    },
    sizes: [200, 400, 800],
  },
  { name: 'one line of words', make: (kb) => repeatTo('lorem ipsum dolor sit amet ', kb * 1000), sizes: [1000, 2000, 4000] },
  {
    name: 'lists indented 0-49 deep, one per line',
    make: (kb) => Array.from({ length: Math.round((kb * 1000) / 52) }, (_, i) => '  '.repeat(i % 50) + '- x').join('\n'),
    sizes: [20, 40, 80],
  },
];

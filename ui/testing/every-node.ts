// A Markdown document with every node and mark type, for looking at the page's
// typography. The picture is inline data so nothing needs the network; the embed's
// address is given by the test, which answers it with a local page.

/** A 120 × 80 picture: a blue field with a lighter band. */
export const TEST_PICTURE =
  'data:image/svg+xml,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">' +
      '<rect width="120" height="80" fill="#2e6b8a"/><rect y="30" width="120" height="20" fill="#9fc4d8"/></svg>',
  );

export function everyNodeMarkdown(embedUrl: string): string {
  return [
    '# Heading one',
    '',
    'Plain text with **bold**, *italic*, <u>underline</u>, ~~strike~~, ==highlight==, `inline code`,',
    'a [link](https://example.com) and a [[notes]] wiki link.',
    '',
    '## Heading two',
    '',
    '### Heading three',
    '',
    '#### Heading four',
    '',
    '##### Heading five',
    '',
    '###### Heading six',
    '',
    '- First bullet',
    '- Second bullet',
    '    - Nested',
    '',
    '1. One',
    '2. Two',
    '',
    '<ol type="a"><li><p>Lower a</p></li><li><p>Lower b</p></li></ol>',
    '',
    '<ol type="A"><li><p>Upper A</p></li><li><p>Upper B</p></li></ol>',
    '',
    '- [x] Done task',
    '- [ ] Open task',
    '',
    '> A quoted paragraph.',
    '',
    '```js',
    '// comment',
    'function greet(name) {',
    '  const n = 42;',
    '  return `hi ${name}` + "!";',
    '}',
    'class Box extends Base {}',
    'console.log(parseInt("7"), true);',
    '```',
    '',
    '---',
    '',
    '| Name | Value |',
    '| --- | --- |',
    '| alpha | 1 |',
    '',
    `<img src="${TEST_PICTURE}" alt="picture" width="120">`,
    '',
    `<iframe src="${embedUrl}" width="640" height="360"></iframe>`,
    '',
    'Last paragraph.',
    '',
  ].join('\n');
}

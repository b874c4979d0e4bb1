/** What the embed address normaliser makes of typed or pasted texts (null: nothing to embed). */
export const EMBED_CASES: { text: string; address: string | null }[] = [
  { text: '', address: null },
  { text: '   \n\t ', address: null },
  {
    text: '<iframe width="560" height="315" src="https://www.youtube.com/embed/abc" frameborder="0"></iframe>',
    address: 'https://www.youtube.com/embed/abc',
  },
  { text: "  <IFRAME SRC='https://example.org/map?x=1&y=2' width=400></IFRAME>", address: 'https://example.org/map?x=1&y=2' },
  // An iframe's own address wins over any video address elsewhere in the text.
  {
    text: '<iframe src="https://player.example/v/1"></iframe> https://youtu.be/dQw4w9WgXcQ',
    address: 'https://player.example/v/1',
  },
  { text: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ', address: 'https://www.youtube.com/embed/dQw4w9WgXcQ' },
  { text: 'youtube.com/watch?v=a_b-C1d2E3f&t=10s', address: 'https://www.youtube.com/embed/a_b-C1d2E3f' },
  { text: 'https://youtu.be/dQw4w9WgXcQXYZ?si=abc&t=42', address: 'https://www.youtube.com/embed/dQw4w9WgXcQ' },
  { text: 'watch this: https://m.youtube.com/watch?v=dQw4w9WgXcQ', address: 'https://www.youtube.com/embed/dQw4w9WgXcQ' },
  // "v" must be the first query key, and the id 11 characters long.
  { text: 'https://www.youtube.com/watch?list=PL1&v=dQw4w9WgXcQ', address: 'https://www.youtube.com/watch?list=PL1&v=dQw4w9WgXcQ' },
  { text: 'https://youtu.be/short', address: 'https://youtu.be/short' },
  { text: 'https://notyoutube.com/watch?v=dQw4w9WgXcQ', address: 'https://notyoutube.com/watch?v=dQw4w9WgXcQ' },
  { text: 'https://vimeo.com/76979871', address: 'https://player.vimeo.com/video/76979871' },
  { text: 'https://www.vimeo.com/123456?share=copy', address: 'https://player.vimeo.com/video/123456' },
  { text: 'https://vimeo.com/channels/staffpicks/1', address: 'https://vimeo.com/channels/staffpicks/1' },
  { text: '  https://example.org/page  ', address: 'https://example.org/page' },
  { text: 'javascript:alert(1)', address: 'javascript:alert(1)' },
];

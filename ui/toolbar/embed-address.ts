// Turns what the user typed or pasted into the address an embed frame loads.

// The value of an iframe's quoted src, up to the next quote of either kind.
const IFRAME_SRC = /<iframe\b[^>]*?\s+src\s*=\s*["']([^"']*)/i;
// A watch address with "v" as the first query key, or a short link; the id is 11 characters.
// The look-behind keeps look-alike hosts ("notyoutube.com") out.
const YOUTUBE = /(?<![\w-])(?:(?:www|m)\.youtube\.com\/watch\?v=|youtube\.com\/watch\?v=|youtu\.be\/)([\w-]{11})/i;
const VIMEO = /(?<![\w-])(?:www\.)?vimeo\.com\/(\d+)/i;

/** The embed address for `text`, or null when there is nothing to embed. */
export function normalizeEmbedAddress(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;

  const iframe = IFRAME_SRC.exec(trimmed);
  if (iframe) return iframe[1];

  const youtube = YOUTUBE.exec(trimmed);
  if (youtube) return `https://www.youtube.com/embed/${youtube[1]}`;

  const vimeo = VIMEO.exec(trimmed);
  if (vimeo) return `https://player.vimeo.com/video/${vimeo[1]}`;

  return trimmed;
}

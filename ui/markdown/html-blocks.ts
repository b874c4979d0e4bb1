/** The attribute that carries an HTML block's text, as the file holds it, in the document's HTML. */
export const HTML_BLOCK_ATTRIBUTE = 'data-html-block';

/**
 * HTML the editor reads into its own nodes (tables, lists, sized
 * pictures, embeds: the forms the converter writes) or that shows nothing
 * (comments) is read as before; any other HTML block is kept verbatim.
 */
const OWN_HTML = /^\s*(?:<!--[\s\S]*?-->\s*)*(?:<(?:table|ol|ul|img|iframe|a|mark|u)\b|$)/i;

export function isVerbatimHtml(html: string): boolean {
  return !OWN_HTML.test(html);
}

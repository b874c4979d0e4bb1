/**
 * Reads a base-10 integer from the start of an HTML attribute or style value
 * ("320", "320px" and "50%" all count); null when no number results.
 */
export function leadingInteger(text: string | null | undefined): number | null {
  if (text == null) return null;
  const value = parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

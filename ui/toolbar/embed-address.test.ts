import { describe, expect, it } from 'vitest';
import { EMBED_CASES } from '../testing/embed-cases';
import { normalizeEmbedAddress } from './embed-address';

describe('normalizeEmbedAddress', () => {
  it.each(EMBED_CASES)('$text → $address', ({ text, address }) => {
    expect(normalizeEmbedAddress(text)).toBe(address);
  });
});

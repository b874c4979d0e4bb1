/**
 * Compares a screenshot with a reference image committed under e2e/reference/, within a
 * small tolerance. The pixels are compared in a browser page (canvas), so no image
 * library is needed. `TESSEL_UPDATE_REFERENCE=1` writes the screenshot as the new
 * reference instead; a missing reference fails.
 */
import { existsSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';

export const REFERENCE_DIR = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../e2e/reference');

/** The fraction of a screenshot's pixels that may differ from its reference. */
export const TOLERANCE = 0.002;

export interface ImageDifference {
  width: number;
  height: number;
  /** Pixels whose colour differs by more than the channel threshold. */
  differing: number;
  /** `differing` as a fraction of all pixels, or 1 when the sizes differ. */
  fraction: number;
}

/** Counts differing pixels of two PNG images, decoded by `page`'s browser. */
export async function differenceOf(page: Page, actual: Buffer, expected: Buffer, channelThreshold = 40): Promise<ImageDifference> {
  return page.evaluate(
    async ({ a, b, threshold }) => {
      const decode = async (base64: string) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d')!;
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height);
      };
      const [one, two] = [await decode(a), await decode(b)];
      if (one.width !== two.width || one.height !== two.height)
        return { width: one.width, height: one.height, differing: one.width * one.height, fraction: 1 };
      let differing = 0;
      for (let i = 0; i < one.data.length; i += 4) {
        for (let c = 0; c < 3; c++) {
          if (Math.abs(one.data[i + c] - two.data[i + c]) > threshold) {
            differing++;
            break;
          }
        }
      }
      return { width: one.width, height: one.height, differing, fraction: differing / (one.width * one.height) };
    },
    { a: actual.toString('base64'), b: expected.toString('base64'), threshold: channelThreshold },
  );
}

/**
 * Fails unless `actual` matches the reference `name` (a file in e2e/reference/) with at
 * most `tolerance` of its pixels differing. On failure the screenshot is kept in the
 * temporary folder for a look.
 */
export async function expectMatchesReference(page: Page, actual: Buffer, name: string, tolerance = TOLERANCE): Promise<void> {
  const reference = join(REFERENCE_DIR, name);
  if (process.env.TESSEL_UPDATE_REFERENCE === '1') {
    await mkdir(dirname(reference), { recursive: true });
    await writeFile(reference, actual);
    return;
  }
  if (!existsSync(reference)) throw new Error(`no reference image ${reference} (TESSEL_UPDATE_REFERENCE=1 writes it)`);
  const difference = await differenceOf(page, actual, await readFile(reference));
  if (difference.fraction > tolerance) {
    const kept = join(tmpdir(), `actual-${name}`);
    await writeFile(kept, actual);
    throw new Error(
      `${name}: ${difference.differing} of ${difference.width}×${difference.height} pixels differ ` +
        `(${(difference.fraction * 100).toFixed(2)}%, allowed ${(tolerance * 100).toFixed(2)}%); screenshot kept at ${kept}`,
    );
  }
}

// Key press → window pixels changed, through bench/tools/key-to-pixels (XTEST in, DAMAGE out):
// the same measure for Tessel and every peer, whatever draws their windows.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

const ROOT = resolve(import.meta.dirname, '../..');
export const KEY_TOOL = join(ROOT, 'build/key-to-pixels');

/** Milliseconds per press, in order; a press no pixel answered within two seconds is left out and counted. */
export function keyToPixels(display, windowId, presses, gapMs = 150) {
  if (!existsSync(KEY_TOOL)) return Promise.reject(new Error(`${KEY_TOOL} is missing (bench/run builds it)`));
  return new Promise((done, failed) => {
    execFile(KEY_TOOL, [String(windowId), String(presses), String(gapMs)], { env: { ...process.env, DISPLAY: display }, timeout: presses * 3000 + 10_000 },
      (error, stdout, stderr) => {
        if (error) return failed(new Error(`key-to-pixels: ${stderr.trim() || error.message}`));
        const values = stdout.split('\n').filter(Boolean).map(Number);
        done({ latencies: values.filter((v) => v >= 0), unanswered: values.filter((v) => v < 0).length });
      });
  });
}

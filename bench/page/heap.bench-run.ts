import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it } from 'vitest';
// @ts-expect-error the corpus writer is plain JavaScript
import { writeCorpus } from '../lib/corpus.mjs';
import { launchChromium, startPageServer, type PageServer } from '../../ui/testing/browser';
import type { Browser } from 'playwright-core';

// What the session page keeps on its JavaScript heap once idle: empty, and holding the 1 MB
// corpus (SIZE sets another size). After a forced collection, a heap snapshot summed by
// constructor (self sizes) and the largest strings. Prints; asserts nothing.

const ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const SIZE = Number(process.env.SIZE ?? 1_000_000);
const TOP = Number(process.env.TOP ?? 25);

let server: PageServer;
let browser: Browser;
beforeAll(async () => {
  server = await startPageServer();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface Snapshot {
  snapshot: { meta: { node_fields: string[]; node_types: [string[]] } };
  nodes: number[];
  strings: string[];
}

function summary(snapshot: Snapshot) {
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[0];
  const [type, name, size] = ['type', 'name', 'self_size'].map((f) => fields.indexOf(f));
  const byKind = new Map<string, { bytes: number; count: number }>();
  const strings: { bytes: number; text: string }[] = [];
  let total = 0;
  for (let i = 0; i < snapshot.nodes.length; i += fields.length) {
    const kind = types[snapshot.nodes[i + type]];
    const bytes = snapshot.nodes[i + size];
    total += bytes;
    const label = kind === 'object' || kind === 'native' ? `${kind}:${snapshot.strings[snapshot.nodes[i + name]]}` : kind;
    const entry = byKind.get(label) ?? { bytes: 0, count: 0 };
    entry.bytes += bytes;
    entry.count += 1;
    byKind.set(label, entry);
    if (kind === 'string' || kind === 'concatenated string' || kind === 'sliced string') {
      if (bytes > 16_384) strings.push({ bytes, text: snapshot.strings[snapshot.nodes[i + name]].slice(0, 60) });
    }
  }
  const mib = (b: number) => (b / 1048576).toFixed(2);
  return [
    `heap ${mib(total)} MiB`,
    ...[...byKind].sort((a, b) => b[1].bytes - a[1].bytes).slice(0, TOP).map(([k, v]) => `  ${mib(v.bytes).padStart(7)} MiB ${String(v.count).padStart(8)}× ${k}`),
    'largest strings:',
    ...strings.sort((a, b) => b.bytes - a.bytes).slice(0, 8).map((s) => `  ${mib(s.bytes)} MiB ${JSON.stringify(s.text)}`),
  ].join('\n');
}

it('what the page keeps', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tessel-heap-'));
  const files = writeCorpus(dir, { doc: SIZE }, join(ROOT, 'node_modules')) as Record<string, string>;
  const markdown = readFileSync(files.doc, 'utf8');
  for (const [label, setup] of [
    ['empty', {}],
    [`${SIZE} bytes`, { init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': markdown } }],
  ] as const) {
    const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    page.on('pageerror', (error) => console.error(error));
    await page.addInitScript((value) => {
      (window as unknown as { hostSetup: unknown }).hostSetup = value;
    }, setup);
    await page.goto(server.url('testing/session.html'));
    const mark = label === 'empty' ? 'tessel:editor-ready' : 'tessel:document-shown';
    await page.waitForFunction((name) => performance.getEntriesByName(name).length === 1, mark, { timeout: 600_000 });
    await page.waitForTimeout(3000); // idle callbacks and deferred work after the mark
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.enable');
    await cdp.send('HeapProfiler.collectGarbage');
    const chunks: string[] = [];
    cdp.on('HeapProfiler.addHeapSnapshotChunk', (event) => chunks.push(event.chunk));
    await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
    console.log(`${label}:\n${summary(JSON.parse(chunks.join('')) as Snapshot)}`);
    await page.close();
  }
});

// Turns the measurements into bench/results.md: machine, figures side by side, goals.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { RENDERING_NOTE } from './launch.mjs';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const shell = (command) => {
  try {
    return execFileSync('sh', ['-c', command], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '?';
  }
};
const version = (pkg) => shell(`dpkg-query -W -f='\${Version}' ${pkg}`);
// Changes to tracked files other than the results themselves (the tree the figures were measured on).
const uncommitted = (root) =>
  shell(`git -C ${root} status --porcelain --untracked-files=no -- . ':!bench/results.md'`) !== '';

function machine({ cpus, totalmem, root, peers }) {
  const os = /PRETTY_NAME="([^"]+)"/.exec(readFileSync('/etc/os-release', 'utf8'))?.[1] ?? '?';
  return [
    `- Date: ${new Date().toISOString().replace(/\.\d+Z$/, 'Z')}`,
    `- OS: ${os}, Linux ${shell('uname -r')}`,
    `- CPU: ${cpus[0]?.model ?? '?'}, ${cpus.length} cores; memory ${(totalmem / 2 ** 30).toFixed(1)} GiB; load average at the end ${shell('cut -d" " -f1-3 /proc/loadavg')}`,
    `- Tessel ${shell(`git -C ${root} rev-parse --short HEAD`)}${uncommitted(root) ? ' (plus uncommitted work)' : ''}, WebKitGTK ${version('libwebkitgtk-6.0-4')}, GTK ${version('libgtk-4-1')}`,
    `- Peers: ${peers.map((p) => `${p.name} ${version(p.package)}`).join(', ')}; cmark-gfm ${version('cmark-gfm')}`,
    `- Display: Xvfb 1600×1200×24 without resets between clients, no window manager, no GPU; ${RENDERING_NOTE}; a fresh HOME and D-Bus session per launch, the bus starting no services on demand (no desktop portal; file caches warm after the first run).`,
  ].join('\n');
}

const FIGURES = [
  ['start.mapped', 'Start → window mapped', 's'],
  ['start.loaded', 'Start → page loaded', 's'],
  ['start.ready', 'Start → editor ready', 's'],
  ['start.idle', 'Start → ready and idle', 's'],
  ...['100KB', '1MB', '5MB'].flatMap((size) => [
    [`open.${size}.mapped`, `Open ${size} → window mapped`, 's'],
    [`open.${size}.first`, `Open ${size} → first screen shown`, 's'],
    [`open.${size}.shown`, `Open ${size} → whole document in`, 's'],
    [`open.${size}.idle`, `Open ${size} → shown and idle`, 's'],
  ]),
  ['stall.5MB', 'Open 5MB: longest frozen stretch', 's'],
  ['search.5MB', 'Find a word in 5MB → count shown', 's'],
  ['search.5MB.stall', 'Find a word in 5MB: longest frozen stretch', 's'],
  ['convert.100KB', 'Convert 100KB to HTML', 's'],
  ['convert.1MB', 'Convert 1MB to HTML', 's'],
  ['convert.5MB', 'Convert 5MB to HTML', 's'],
  ['save.1MB.edited', 'Save 1MB after a one-word edit (key → file written)', 's'],
  ['save.5MB.edited', 'Save 5MB after a one-word edit', 's'],
  ['draft.1MB', 'Draft hand-over, 1MB after an edit (page busy)', 's'],
  ['draft.5MB', 'Draft hand-over, 5MB after an edit (page busy)', 's'],
  ['mem.empty.rss', 'RSS, one empty window', 'MiB'],
  ['mem.empty.pss', 'PSS, one empty window', 'MiB'],
  ['mem.three.rss', 'RSS, three empty windows', 'MiB'],
  ['mem.three.pss', 'PSS, three empty windows', 'MiB'],
  ['mem.extra.rss', 'RSS per further empty window', 'MiB'],
  ['mem.extra.pss', 'PSS per further empty window', 'MiB'],
  ...['100KB', '1MB', '5MB'].flatMap((size) => [
    [`mem.${size}.rss`, `RSS, ${size} open`, 'MiB'],
    [`mem.${size}.pss`, `PSS, ${size} open`, 'MiB'],
  ]),
];

const KEY_SIZES = ['10KB', '100KB', '1MB', '5MB'];
// The caret places the key figures are taken at, and each one's figure name.
const KEY_ROWS = KEY_SIZES.flatMap((size) => [
  { size, place: 'start', figure: `keys.${size}` },
  { size, place: 'middle', figure: `keys.${size}.middle` },
]);

// Key press → pixels, every press of every run pooled: p50 / p99 in ms, Tessel's p50 as a multiple of each peer's.
function keyTable(results, failures, subjects) {
  const rows = KEY_ROWS.filter(({ figure }) => results[figure] || failures[figure]);
  const used = subjects.filter((s) => rows.some(({ figure }) => results[figure]?.[s]?.length || failures[figure]?.[s]));
  if (used.length === 0) return [];
  const lines = ['Key press → window pixels changed (XTEST key to the focused window, first DAMAGE on it), every press of every run: p50 / p99 ms, × is Tessel\'s p50 over the peer\'s.', ''];
  lines.push(`| Document, caret | ${used.join(' | ')} |`, `|---|${used.map(() => '---:').join('|')}|`);
  for (const { size, place, figure } of rows) {
    const tessel = results[figure]?.Tessel?.length ? percentile(results[figure].Tessel, 50) : null;
    const cells = used.map((subject) => {
      const values = results[figure]?.[subject];
      if (!values?.length) return failures[figure]?.[subject] ? 'failed' : '';
      const p50 = percentile(values, 50);
      let cell = `${p50.toFixed(1)} / ${percentile(values, 99).toFixed(1)}`;
      if (subject !== 'Tessel' && tessel != null && p50 > 0) cell += ` ×${(tessel / p50).toFixed(2)}`;
      return cell;
    });
    lines.push(`| ${size}, ${place} | ${cells.join(' | ')} |`);
  }
  lines.push('');
  return lines;
}

const format = (value, unit) => (unit === 's' ? value.toFixed(value < 1 ? 3 : 2) : value.toFixed(0));

// Goals set as ratios to rows measured in the same run: the bare WebKitGTK page (`reference`) and
// GNOME Text Editor, so a loaded machine moves both sides of each comparison alike.
function referenceGoals({ results, reference, med }) {
  const lines = [];
  const verdict = (ok) => (ok == null ? 'not measured' : ok ? '**met**' : '**missed**');
  const s = (v) => (v == null ? '–' : `${v.toFixed(3)} s`);
  const mib = (v) => (v == null ? '–' : `${v.toFixed(0)} MiB`);
  const both = (a, b) => a != null && b != null;
  const t = (figure) => med(figure, 'Tessel');
  const r = (figure) => (reference ? med(figure, reference) : null);
  if (reference) {
    {
      const [tm, rm, ti, ri] = [t('start.mapped'), r('start.mapped'), t('start.idle'), r('start.idle')];
      const ok = both(tm, rm) && both(ti, ri) ? tm <= rm && ti <= ri + 0.2 : null;
      lines.push(`- Empty window no later than the ${reference}'s, idle no later than its idle + 0.2 s: ${verdict(ok)} — ` +
        `window ${s(tm)} against ${s(rm)}, idle ${s(ti)} against ${s(ri)} (limit ${s(ri == null ? null : ri + 0.2)}).`);
    }
    for (const size of ['100KB', '1MB', '5MB']) {
      const first = t(`open.${size}.first`) ?? t(`open.${size}.shown`);
      const [loaded, ti, ri] = [r(`open.${size}.shown`), t(`open.${size}.idle`), r(`open.${size}.idle`)];
      const ok = both(first, loaded) && both(ti, ri) ? first <= loaded && ti <= ri + 0.2 : null;
      lines.push(`- ${size}: first screen no later than the ${reference}'s whole page, idle no later than its idle + 0.2 s: ${verdict(ok)} — ` +
        `first screen ${s(first)} against loaded ${s(loaded)}, idle ${s(ti)} against ${s(ri)}.`);
    }
  }
  for (const size of ['100KB', '1MB', '5MB']) {
    const [first, mapped] = [t(`open.${size}.first`), t(`open.${size}.mapped`)];
    const ok = both(first, mapped) ? first - mapped <= 0.5 : null;
    lines.push(`- ${size}: first screen within 0.5 s of the window: ${verdict(ok)} — ${both(first, mapped) ? `${(first - mapped).toFixed(3)} s after it` : '–'}.`);
  }
  if (reference) {
    // What runs after the document is in: Tessel's shown → idle beside the bare page's loaded → idle.
    for (const size of ['100KB', '1MB', '5MB']) {
      const [ts, ti, rs, ri] = [t(`open.${size}.shown`), t(`open.${size}.idle`), r(`open.${size}.shown`), r(`open.${size}.idle`)];
      const ok = both(ts, ti) && both(rs, ri) ? ti - ts <= ri - rs + 0.2 : null;
      lines.push(`- ${size}: quiet after the document is in, within 0.2 s of the ${reference}'s quiet after its load: ${verdict(ok)} — ` +
        `${both(ts, ti) ? s(ti - ts) : '–'} against ${both(rs, ri) ? s(ri - rs) : '–'}.`);
    }
    const [te, re, t1, r1] = [t('mem.empty.pss'), r('mem.empty.pss'), t('mem.1MB.pss'), r('mem.1MB.pss')];
    lines.push(`- PSS of an empty window within 30 MiB of the ${reference}'s: ${verdict(both(te, re) ? te <= re + 30 : null)} — ${mib(te)} against ${mib(re)}.`);
    lines.push(`- PSS with 1MB open at or below the ${reference}'s: ${verdict(both(t1, r1) ? t1 <= r1 : null)} — ${mib(t1)} against ${mib(r1)}.`);
  }
  const gte = 'gnome-text-editor';
  for (const { size, place, figure } of KEY_ROWS.filter((row) => row.size !== '5MB')) {
    const mine = results[figure]?.Tessel;
    if (!mine?.length) continue;
    const theirs = results[figure]?.[gte];
    const bare = reference ? results[figure]?.[reference] : null;
    const [p50, p99] = [percentile(mine, 50), percentile(mine, 99)];
    const ok = theirs?.length ? p50 <= 1.5 * percentile(theirs, 50) && p99 <= 3 * percentile(theirs, 99) : null;
    const pair = (values) => `${percentile(values, 50).toFixed(1)} / ${percentile(values, 99).toFixed(1)} ms`;
    lines.push(`- Key → pixels at ${size}, caret at the ${place}: p50 within 1.5× and p99 within 3× ${gte}'s: ${verdict(ok)} — ` +
      `Tessel ${pair(mine)}${theirs?.length ? `, ${gte} ${pair(theirs)} (×${(p50 / percentile(theirs, 50)).toFixed(2)} / ×${(p99 / percentile(theirs, 99)).toFixed(2)})` : ''}` +
      `${bare?.length ? `, ${reference} ${pair(bare)}` : ''}.`);
  }
  return lines;
}

export function report({ results, failures, notes, runs, presses, reference = null, peers, allPeers, sizes, cpus, totalmem, root, markdownBench, hostile = [], longLines = [] }) {
  const subjects = ['Tessel', ...(reference ? [reference] : []), ...peers.map((p) => p.name), 'cmark-gfm'];
  const med = (figure, subject) => (results[figure]?.[subject]?.length ? median(results[figure][subject]) : null);
  const lines = [];
  lines.push('# Tessel benchmarks', '', '`make bench` writes this file (`bench/run`). Figures: median of the runs, minimum in brackets;', `× is Tessel's median divided by that peer's median in the same run. ${runs} runs per figure.`, '');
  lines.push('## Machine', '', machine({ cpus, totalmem, root, peers }), '');

  lines.push('## Figures', '');
  const used = subjects.filter((s) => FIGURES.some(([f]) => results[f]?.[s]));
  if (used.length) lines.push(`| Figure | ${used.join(' | ')} |`, `|---|${used.map(() => '---:').join('|')}|`);
  for (const [figure, label, unit] of FIGURES) {
    if (!used.length || (!results[figure] && !failures[figure])) continue;
    const tessel = med(figure, 'Tessel');
    const cells = used.map((subject) => {
      const values = results[figure]?.[subject];
      if (!values?.length) return failures[figure]?.[subject] ? 'failed' : '';
      const m = median(values);
      let cell = `${format(m, unit)} (${format(Math.min(...values), unit)})`;
      if (values.length < runs) cell += ` n=${values.length}`;
      if (subject !== 'Tessel' && tessel != null && m > 0) cell += ` ×${(tessel / m).toFixed(2)}`;
      return cell;
    });
    lines.push(`| ${label}, ${unit} | ${cells.join(' | ')} |`);
  }
  const typing = results.typing?.Tessel;
  lines.push('');
  lines.push(...keyTable(results, failures, subjects));
  if (typing?.length) {
    lines.push(`Typing in the 1MB document, key press → document changed → frame painted, ${typing.length} presses: ` +
      `p50 ${percentile(typing, 50).toFixed(1)} ms, p99 ${percentile(typing, 99).toFixed(1)} ms, max ${Math.max(...typing).toFixed(1)} ms.`, '');
  }

  const hostileRows = hostile.filter((input) => results[`${input.key}.shown`]?.Tessel?.length || failures[input.key]?.Tessel);
  if (hostileRows.length) {
    lines.push('## Hostile inputs beside another window', '',
      'Each input opened in a second window of a running Tessel (a second launch hands it over); the first window is asked for a value every 20 ms meanwhile.', '',
      '| Input | Size | Launch → shown, s | The other window\'s longest gap, s |', '|---|---:|---:|---:|');
    for (const input of hostileRows) {
      const cell = (figure) => {
        const values = results[figure]?.Tessel;
        return values?.length ? `${format(median(values), 's')} (${format(Math.max(...values), 's')} worst)` : 'failed';
      };
      lines.push(`| ${input.name} | ${input.kb} kB | ${cell(`${input.key}.shown`)} | ${cell(`${input.key}.beside`)} |`);
    }
    lines.push('');
  }

  const longRows = longLines.filter((input) => results[`${input.key}.shown`]?.Tessel?.length || failures[input.key]?.Tessel);
  if (longRows.length) {
    const normal = longLines[0];
    const ms = (value) => `${value.toFixed(value < 100 ? 1 : 0)} ms`;
    const ratio = (value, base) => (value != null && base ? ` ×${(value / base).toFixed(1)}` : '');
    const firstOf = (input) => (results[`${input.key}.first`]?.Tessel?.length ? median(results[`${input.key}.first`].Tessel) : null);
    const keysOf = (input) => results[`${input.key}.keys`]?.Tessel ?? [];
    const baseFirst = firstOf(normal);
    const baseKeys = keysOf(normal).length ? percentile(keysOf(normal), 50) : null;
    lines.push('## Long lines', '',
      'Typing with the caret in the middle of the longest line: key press → document changed → frame painted. × is the figure over the normal document\'s in the same run. The save after the keys must differ from the file by the typed letters alone.', '',
      '| Document | Launch → shown, s | First key | Each key after, p50 / p99 |', '|---|---:|---:|---:|');
    for (const input of longRows) {
      const shown = results[`${input.key}.shown`]?.Tessel;
      const failed = failures[input.key]?.Tessel;
      if (!shown?.length) {
        lines.push(`| ${input.name} | failed: ${failed?.at(-1) ?? ''} | | |`);
        continue;
      }
      const first = firstOf(input);
      const keys = keysOf(input);
      const p50 = keys.length ? percentile(keys, 50) : null;
      const keyCell = keys.length ? `${ms(p50)}${ratio(p50, baseKeys)} / ${ms(percentile(keys, 99))}` : `failed: ${failed?.at(-1) ?? ''}`;
      lines.push(`| ${input.name} | ${format(median(shown), 's')} | ${first != null ? ms(first) + ratio(first, baseFirst) : 'failed'} | ${keyCell} |`);
    }
    lines.push('');
  }

  lines.push('## Goals against the references in this run', '', ...referenceGoals({ results, reference, med }), '');
  lines.push('## Goals', '');
  const markdownPeers = peers.filter((p) => !p.plain).map((p) => p.name);
  const fastest = (figure) => {
    const found = markdownPeers.map((name) => [name, med(figure, name)]).filter(([, v]) => v != null);
    return found.length ? found.reduce((a, b) => (b[1] < a[1] ? b : a)) : null;
  };
  const verdict = (ok) => (ok == null ? 'not measured' : ok ? '**met**' : '**missed**');
  {
    const ready = med('start.ready', 'Tessel');
    const peer = fastest('start.idle');
    const ok = ready != null && peer ? ready <= 1.2 * peer[1] : null;
    lines.push(`- Cold start to editor ready within 1.2× the fastest Markdown peer's start-to-idle: ${verdict(ok)} — ` +
      `Tessel ${ready?.toFixed(3) ?? '–'} s; ${peer ? `${peer[0]} ${peer[1].toFixed(3)} s, limit ${(1.2 * peer[1]).toFixed(3)} s` : 'no peer measured'}.`);
  }
  {
    const open = med('open.1MB.idle', 'Tessel');
    const peer = fastest('open.1MB.idle');
    const ok = open != null && peer ? open <= 0.6 * peer[1] : null;
    lines.push(`- 1MB file to editor ready and idle in at most 0.6× the fastest peer: ${verdict(ok)} — ` +
      `Tessel ${open?.toFixed(3) ?? '–'} s; ${peer ? `${peer[0]} ${peer[1].toFixed(3)} s, limit ${(0.6 * peer[1]).toFixed(3)} s` : 'no peer measured'}.`);
  }
  {
    const stalls = results['stall.5MB']?.Tessel;
    const worst = stalls?.length ? Math.max(...stalls) : null;
    lines.push(`- 5MB never blocks the window for more than 2 s at a stretch: ${verdict(worst == null ? null : worst <= 2)} — ` +
      `longest stretch ${worst?.toFixed(2) ?? '–'} s (worst of the runs).`);
  }
  {
    const p99 = typing?.length ? percentile(typing, 99) : null;
    lines.push(`- Typing p99 under 16 ms in the 1MB document: ${verdict(p99 == null ? null : p99 < 16)} — p99 ${p99?.toFixed(1) ?? '–'} ms.`);
  }
  // Key → pixels: at every size and caret place, Tessel's p50 and p99 under the goal and under every Markdown peer's.
  const GOALS = { '10KB': [8, 16], '100KB': [8, 16], '1MB': [null, 33], '5MB': [null, 33] };
  for (const { size, place, figure } of KEY_ROWS) {
    const values = results[figure];
    const tessel = values?.Tessel;
    if (!tessel?.length) continue;
    const [p50Goal, p99Goal] = GOALS[size];
    const [p50, p99] = [percentile(tessel, 50), percentile(tessel, 99)];
    const peersAhead = markdownPeers.filter((name) => values[name]?.length && percentile(values[name], 99) <= p99);
    const ok = (p50Goal == null || p50 <= p50Goal) && p99 <= p99Goal && peersAhead.length === 0;
    const goal = p50Goal == null ? `p99 ≤ ${p99Goal} ms` : `p50 ≤ ${p50Goal} ms and p99 ≤ ${p99Goal} ms`;
    lines.push(`- Key → pixels at ${size}, caret at the ${place}: ${goal}, and a lower p99 than every Markdown peer: ${verdict(ok)} — ` +
      `p50 ${p50.toFixed(1)} ms, p99 ${p99.toFixed(1)} ms${peersAhead.length ? `; as fast or faster: ${peersAhead.join(', ')}` : ''}.`);
  }
  {
    const ready = med('start.ready', 'Tessel');
    const idle = med('start.idle', 'Tessel');
    const retext = med('start.idle', 'retext');
    const ok = ready == null || idle == null || retext == null ? null : ready <= 1.0 && idle <= retext;
    lines.push(`- Start → editor ready ≤ 1.0 s, and ready and idle no later than retext: ${verdict(ok)} — ` +
      `ready ${ready?.toFixed(3) ?? '–'} s, idle ${idle?.toFixed(3) ?? '–'} s; retext idle ${retext?.toFixed(3) ?? '–'} s.`);
  }
  {
    const open = med('open.1MB.idle', 'Tessel');
    const retext = med('open.1MB.idle', 'retext');
    lines.push(`- 1MB launch → editable and idle no slower than retext: ${verdict(open == null || retext == null ? null : open <= retext)} — ` +
      `Tessel ${open?.toFixed(3) ?? '–'} s, retext ${retext?.toFixed(3) ?? '–'} s.`);
  }
  {
    const stalls = results['stall.5MB']?.Tessel;
    const worst = stalls?.length ? Math.max(...stalls) : null;
    lines.push(`- 5MB never freezes the window for more than 100 ms at a stretch: ${verdict(worst == null ? null : worst <= 0.1)} — ` +
      `longest stretch ${worst == null ? '–' : (worst * 1000).toFixed(0)} ms (worst of the runs).`);
  }
  for (const [figure, label, limit] of [['mem.1MB.pss', 'PSS with 1MB open', 300], ['mem.empty.pss', 'PSS of one empty window', 200]]) {
    const pss = med(figure, 'Tessel');
    lines.push(`- ${label} ≤ ${limit} MB: ${verdict(pss == null ? null : pss * 1.048576 <= limit)} — ${pss?.toFixed(0) ?? '–'} MiB (${pss == null ? '–' : (pss * 1.048576).toFixed(0)} MB).`);
  }
  {
    const rss = med('mem.1MB.rss', 'Tessel');
    const extra = med('mem.extra.rss', 'Tessel');
    lines.push(`- 1MB open under 300 MB resident: ${verdict(rss == null ? null : rss * 1.048576 < 300)} — ${rss?.toFixed(0) ?? '–'} MiB (${rss == null ? '–' : (rss * 1.048576).toFixed(0)} MB).`);
    lines.push(`- Each further empty window under 60 MB resident: ${verdict(extra == null ? null : extra * 1.048576 < 60)} — ${extra?.toFixed(0) ?? '–'} MiB (${extra == null ? '–' : (extra * 1.048576).toFixed(0)} MB).`);
  }
  lines.push('');

  lines.push('## How it is measured', '',
    '- Every program starts on one Xvfb display with a fresh HOME and D-Bus session; Tessel with its first-run marker present, so it opens its ordinary empty window.',
    ...(reference ? [`- The ${reference}: \`bench/tools/bare-page\`, a GTK 4 window with one WebKitGTK view (the host's web settings and first window size) holding the same document as HTML (marked) in one contenteditable, no script. "Whole document in" is its load event; its keys are checked in the page's text, as it cannot save.`] : []),
    '- Window mapped: the first visible window of the process tree (`xdotool search --onlyvisible --pid`, polled every 15 ms).',
    '- Idle: the start of the first second, after the window is mapped, in which the whole process tree (the program and every descendant found through /proc: web processes, network process, zygotes) used under 10 % of one core. For Tessel, "ready and idle" is the later of that and the page\'s own mark.',
    '- Tessel\'s page reports readiness with `performance.mark` ("tessel:editor-ready", "tessel:first-screen", "tessel:document-shown"); the bench reads the marks afterwards through WebKit\'s inspector server (switched on by WEBKIT_INSPECTOR_HTTP_SERVER in the bench only), so the reading does not disturb the timing.',
    '- Memory: summed Rss and Pss of /proc/PID/smaps_rollup over the tree, once it is idle. Three windows: two more from the menu\'s New (Ctrl+N). Per further window: (three − one) / 2, from the same launch.',
    '- Longest frozen stretch: from the first page answer until idle, the inspector asks the page for a value every 20 ms; the longest gap between answers (the host\'s main loop and the page\'s script thread both carry each answer).',
    '- Saving: Ctrl+S sent to the window with xdotool → the file\'s modification time changed. The edit: "Benchmarked " typed at the start of the document.',
    '- Key → pixels: `bench/tools/key-to-pixels` gives the window the input focus, sends each letter through XTEST and waits for the first DAMAGE event on that window (two seconds at most), then lets 150 ms pass and drops the damage that came meanwhile (caret, late repaints) before the next press; KEY_PRESSES presses (default 40) per document, caret place and launch, once the program is idle with the document open. Caret at the start: Ctrl+Home (formiko: a click in its text first, which keys need there), or the editor\'s own caret for Tessel. Caret in the middle: every document has a paragraph "Midpointmarker" at the blank line nearest its middle; the program\'s own find selects it (Ctrl+F, the word, Enter, Escape; Tessel: its selection set through the inspector) and the first letter replaces it. Afterwards Ctrl+S saves the launch\'s copy of the document, and the figure counts only if the letters are in the file where the caret was meant to be. The same for every program, whatever draws its window.',
    '- Typing: 200 single key presses at the start of the 1MB document with xdotool; a probe script added through the inspector records, per press, the key event\'s time stamp, the first animation frame whose callback sees the changed editor state, and a message handled after that frame was painted.',
    '- cmark-gfm: wall time of `cmark-gfm -e table -e strikethrough -e autolink -e tasklist FILE > /dev/null`.',
    `- The documents: README files of the npm packages in node_modules, concatenated and cut at a line break at ${Object.entries(sizes).map(([k, v]) => `${k} = ${v} bytes`).join(', ')}.`,
    '');

  const failed = Object.entries(failures).flatMap(([figure, bySubject]) =>
    Object.entries(bySubject).map(([subject, messages]) => `- ${subject} · ${figure}: ${messages.length}× — ${[...new Set(messages)].join('; ')}`));
  if (failed.length || notes.length) lines.push('## Failures and notes', '', ...notes.map((n) => `- ${n}`), ...failed, '');
  if (markdownBench) lines.push('## Markdown conversion (bench/markdown)', '', '```', markdownBench.trim(), '```', '');
  return lines.join('\n');
}

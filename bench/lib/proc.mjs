// The process tree of a launched program, its processor time and its memory, read from /proc.
import { readdirSync, readFileSync } from 'node:fs';

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(fields[1]) };
  } catch {
    return undefined; // gone already
  }
}

// The root and every descendant (WebKit's and Qt's helpers run under bubblewrap or zygotes).
export function treePids(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const info = stat(name);
    if (!info) continue;
    if (!children.has(info.ppid)) children.set(info.ppid, []);
    children.get(info.ppid).push(Number(name));
  }
  const pids = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    if (pid !== root && !stat(pid)) continue;
    pids.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return pids;
}

// How much processor the tree wanted so far, in seconds: time on a core plus time waiting in
// the run queue (schedstat, per thread). On a busy machine a starved program gets little time
// yet is not idle; counting the wait keeps it from looking idle. A thread or process that ends
// keeps its last count. The tree is rescanned every few samples, since that reads all of /proc.
export class CpuMeter {
  seen = new Map(); // tid → [on cpu, waiting] in ns
  pids = [];
  samples = 0;
  constructor(root) {
    this.root = root;
  }
  read() {
    if (this.samples++ % 5 === 0) this.pids = treePids(this.root);
    for (const pid of this.pids) {
      let tids;
      try {
        tids = readdirSync(`/proc/${pid}/task`);
      } catch {
        continue;
      }
      for (const tid of tids) {
        try {
          const [cpu, wait] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ').map(Number);
          this.seen.set(`${pid}/${tid}`, [cpu, wait]);
        } catch {
          // ended in between
        }
      }
    }
    let cpu = 0;
    let wait = 0;
    for (const [c, w] of this.seen.values()) {
      cpu += c;
      wait += w;
    }
    return { cpu: cpu / 1e9, demand: (cpu + wait) / 1e9 };
  }
}

// Summed resident and proportional set sizes of the tree, in MiB.
export function treeMemory(root) {
  let rss = 0;
  let pss = 0;
  const pids = treePids(root);
  for (const pid of pids) {
    let text;
    try {
      text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    } catch {
      continue;
    }
    rss += Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    pss += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: pids.length };
}

// A CPU profile from chromium's inspector, summed by function for a bench's report.

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
}

export interface CpuProfile {
  nodes: ProfileNode[];
  samples?: number[];
  timeDeltas?: number[];
}

/** The functions holding the main thread longest, by self time in milliseconds. */
export function topFunctions(profile: CpuProfile): Record<string, number> {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map<string, number>();
  const samples = profile.samples ?? [];
  const deltas = profile.timeDeltas ?? [];
  for (let i = 0; i < samples.length; i += 1) {
    const { functionName, url, lineNumber } = byId.get(samples[i])!.callFrame;
    const key = `${functionName || '(anonymous)'} ${url.split('/').pop()?.split('?')[0]}:${lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (deltas[i + 1] ?? 0) / 1000);
  }
  return Object.fromEntries([...self].sort((a, b) => b[1] - a[1]).slice(0, 30).map(([key, ms]) => [key, Math.round(ms)]));
}

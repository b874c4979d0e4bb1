// After the page was reloaded because it stopped responding, embedded pages (the likely
// cause) wait for a click before they load again, so the same page cannot hang it at once.
let held = false;

export function holdEmbeds(): void {
  held = true;
}

export function embedsHeld(): boolean {
  return held;
}

// The page zoom the View menu steps through.
export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.1;

export type ZoomStep = 'in' | 'out' | 'reset';

/** The zoom factor after one step, rounded to hundredths. */
export function nextZoom(current: number, step: ZoomStep): number {
  const raw =
    step === 'reset' ? 1 : step === 'in' ? Math.min(current + ZOOM_STEP, ZOOM_MAX) : Math.max(current - ZOOM_STEP, ZOOM_MIN);
  return Math.round(raw * 100) / 100;
}

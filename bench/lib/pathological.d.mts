export const PATHOLOGICAL: { name: string; make: (kb: number) => string; sizes: number[] }[];

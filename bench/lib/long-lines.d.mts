export const LONG_LINES: { name: string; key: string; make: () => string }[];

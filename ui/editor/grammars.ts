import type { createLowlight } from 'lowlight';

export type Lowlight = ReturnType<typeof createLowlight>;

let loading: Promise<Lowlight> | null = null;

/**
 * The code grammars, loaded the first time a code block wants colours: they are a third of
 * the page's script, and most documents open without code in view.
 */
export function loadGrammars(): Promise<Lowlight> {
  loading ??= import('lowlight').then(({ common, createLowlight }) => createLowlight(common));
  return loading;
}

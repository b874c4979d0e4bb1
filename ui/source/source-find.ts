// Find and replace in the source: CodeMirror's own search panel and steps.
import { closeSearchPanel, findNext, findPrevious, openSearchPanel, searchPanelOpen } from '@codemirror/search';
import type { EditorView } from '@codemirror/view';

export type SourceFindCommand = 'find' | 'replace' | 'findNext' | 'findPrevious' | 'close';

export function runSourceFind(view: EditorView, command: SourceFindCommand): void {
  switch (command) {
    case 'find':
    case 'replace': {
      openSearchPanel(view);
      if (command === 'replace') view.dom.querySelector<HTMLInputElement>('.cm-search input[name=replace]')?.focus();
      return;
    }
    case 'findNext':
    case 'findPrevious':
      if (!searchPanelOpen(view.state)) openSearchPanel(view);
      else (command === 'findNext' ? findNext : findPrevious)(view);
      return;
    case 'close':
      closeSearchPanel(view);
  }
}

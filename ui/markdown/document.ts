// Opening a Markdown file into the editor and writing it back: see README.md.
export { loadMarkdown, loadMarkdownInSteps, type OpenRoute, type StepOptions } from './load';
export { isOpenedBlock, saveMarkdown, saveMarkdownMapped, writeNodes, type WrittenNodes } from './save';
export { needsSeparator } from './node-to-markdown';
export { openedDocument, type OpenedDocument } from './opened-document';

// The app's pages through WebKit's remote inspector: the client the bench uses too.
export { listPages, PageSession, type PageTarget } from './web-inspector.mjs';

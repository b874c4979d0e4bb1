// The whole page over a stand-in host. The query chooses the window's record:
// `?init=welcome`, `?init=blank` (the default) or `?init=every-node` (a file holding every
// node type, with its embed at `embed` and its file name `name`).
import { everyNodeMarkdown } from './every-node';
import './stand-in-host';

const query = new URLSearchParams(location.search);
const init = query.get('init') ?? 'blank';
if (init === 'every-node') {
  const path = `/home/user/notes/${query.get('name') ?? 'every-node.md'}`;
  window.standInHost.files[path] = everyNodeMarkdown(query.get('embed') ?? 'https://embed.test/video');
  window.standInHost.init = { kind: 'file', path };
} else {
  window.standInHost.init = { kind: init, path: null };
}

await import('../main');

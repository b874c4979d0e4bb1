// The whole page over the stand-in host (stand-in-host.ts). The query chooses the window's
// record: `?init=welcome`, `?init=blank` (the default) or `?init=every-node` (a file holding
// every node type, with its embed at `embed` and its file name `name`).
import { everyNodeMarkdown } from './every-node';

const query = new URLSearchParams(location.search);
const init = query.get('init') ?? 'blank';
if (init === 'every-node') {
  const path = `/home/user/notes/${query.get('name') ?? 'every-node.md'}`;
  window.hostSetup = { init: { kind: 'file', path }, files: { [path]: everyNodeMarkdown(query.get('embed') ?? 'https://embed.test/video') } };
} else {
  window.hostSetup = { init: { kind: init, path: null } };
}

// The stand-in reads its set-up as it loads.
await import('./stand-in-host');
await import('../main');

import './disk-bar.css';

/** The bar over an edited document whose file another program changed. */
export function DiskChangeBar({ onReload, onKeepMine }: { onReload: () => void; onKeepMine: () => void }) {
  return (
    <div className="disk-bar" role="alert">
      <span className="disk-bar-text">The file changed on disk</span>
      <button type="button" className="disk-bar-btn" title="Discard your changes and show the file" onClick={onReload}>
        Reload
      </button>
      <button type="button" className="disk-bar-btn" title="Keep your changes; the next save replaces the file" onClick={onKeepMine}>
        Keep Mine
      </button>
    </div>
  );
}

import type { KeyboardEvent } from 'react';
import { keepPress } from './menu-item';
import type { Position } from './placement';

interface AddressInputProps {
  at: Position;
  type: 'url' | 'text';
  placeholder: string;
  /** The button's label. */
  action: string;
  value: string;
  onChange: (value: string) => void;
  /** Enter or the button. */
  onApply: () => void;
  /** Escape. */
  onCancel: () => void;
}

/** The one-line field the toolbar opens under the caret for a link's or an embed's address. */
export function AddressInput({ at, type, placeholder, action, value, onChange, onApply, onCancel }: AddressInputProps) {
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onApply();
    } else if (event.key === 'Escape') {
      onCancel();
    }
  };
  return (
    <div className="link-input-popup" onMouseDown={keepPress} style={{ top: at.top, left: at.left }}>
      <input type={type} placeholder={placeholder} autoFocus value={value} onChange={(event) => onChange(event.target.value)} onKeyDown={onKey} />
      <button type="button" className="link-input-btn" onClick={onApply}>
        {action}
      </button>
    </div>
  );
}

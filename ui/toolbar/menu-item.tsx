import type { MouseEvent, ReactNode } from 'react';
import { Icon, type IconKey } from './icons';

// The toolbar sits in the title bar, where a press that reaches the bar moves the
// window; presses on a pop-up's padding or dividers must not.
export const keepPress = (event: MouseEvent) => event.stopPropagation();

export function classes(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

interface MenuItemProps {
  label: string;
  onChoose: () => void;
  icon?: IconKey;
  /** Drawn instead of an icon (the block menu's tick). */
  check?: ReactNode;
  active?: boolean;
  disabled?: boolean;
  danger?: boolean;
}

/** One entry of a toolbar pop-up. */
export function MenuItem({ label, onChoose, icon, check, active, disabled, danger }: MenuItemProps) {
  return (
    <button
      type="button"
      className={classes('menu-item', active && 'menu-item--active', danger && 'menu-item--danger')}
      disabled={disabled}
      onClick={onChoose}
    >
      {check !== undefined ? (
        <span className="menu-item-check">{check}</span>
      ) : (
        icon && (
          <span className="menu-item-icon">
            <Icon name={icon} />
          </span>
        )
      )}
      {label}
    </button>
  );
}

export function MenuDivider() {
  return <div className="menu-divider" />;
}

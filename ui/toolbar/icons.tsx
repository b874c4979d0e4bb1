import type { ReactElement } from 'react';

// Drawn on a 24-unit grid; strokes follow the text colour so active and idle states
// come from CSS alone.
const drawings = {
  bold: (
    <path d="M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z" />
  ),
  italic: (
    <>
      <path d="M10 5h8M6 19h8" />
      <path d="M14 5l-4 14" />
    </>
  ),
  underline: (
    <>
      <path d="M7 4v7a5 5 0 0 0 10 0V4" />
      <path d="M5 20h14" />
    </>
  ),
  strikethrough: (
    <>
      <path d="M16.5 7.5C16 5.8 14.3 5 12 5c-2.8 0-4.5 1.4-4.5 3.3 0 1.6 1.2 2.6 3.5 3.2" />
      <path d="M8 16.5c.6 1.7 2.3 2.5 4.5 2.5 2.8 0 4.5-1.4 4.5-3.3 0-.8-.3-1.5-.9-2" />
      <path d="M4 12h16" />
    </>
  ),
  code: <path d="M9 7l-5 5 5 5M15 7l5 5-5 5" />,
  bulletList: (
    <>
      <path d="M9 6h11M9 12h11M9 18h11" />
      <path d="M4.5 6h.01M4.5 12h.01M4.5 18h.01" />
    </>
  ),
  orderedList: (
    <>
      <path d="M10 6h10M10 12h10M10 18h10" />
      <path d="M4 4.5l1.5-1v5" />
      <path d="M3.5 10.5c.5-.7 2.5-.7 2.5.5 0 1-2.5 2-2.5 3h2.5" />
      <path d="M3.5 16.5h2.5l-1.3 1.3c1 0 1.5.5 1.5 1.1 0 1.2-2 1.4-2.7.6" />
    </>
  ),
  taskList: (
    <>
      <rect x="3" y="4" width="6" height="6" rx="1.5" />
      <path d="M4.5 7l1.2 1.2L8 5.8" />
      <rect x="3" y="14" width="6" height="6" rx="1.5" />
      <path d="M13 7h8M13 17h8" />
    </>
  ),
  blockquote: (
    <>
      <path d="M4 17c2.5 0 4-1.5 4-4V7H4v6h4" />
      <path d="M14 17c2.5 0 4-1.5 4-4V7h-4v6h4" />
    </>
  ),
  codeBlock: (
    <>
      <rect x="3" y="3" width="18" height="18" rx="3" />
      <path d="M9 9l-3 3 3 3M15 9l3 3-3 3M13 8l-2 8" />
    </>
  ),
  horizontalRule: <path d="M3 12h18" />,
  link: (
    <>
      <path d="M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7" />
      <path d="M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7" />
    </>
  ),
  image: (
    <>
      <rect x="3" y="3" width="18" height="18" rx="3" />
      <circle cx="9" cy="9" r="2" />
      <path d="M21 15l-5-5L5 21" />
    </>
  ),
  undo: (
    <>
      <path d="M3 7v6h6" />
      <path d="M21 17a9 9 0 0 0-15-6.7L3 13" />
    </>
  ),
  redo: (
    <>
      <path d="M21 7v6h-6" />
      <path d="M3 17a9 9 0 0 1 15-6.7L21 13" />
    </>
  ),
  table: (
    <>
      <rect x="3" y="3" width="18" height="18" rx="2" />
      <path d="M3 9h18M3 15h18M9 3v18M15 3v18" />
    </>
  ),
  embed: (
    <>
      <rect x="2" y="4" width="20" height="16" rx="3" />
      <path d="M10 9l5 3-5 3z" fill="currentColor" />
    </>
  ),
  highlight: (
    <>
      <path d="M15 3l5 5-8 8H7v-5z" />
      <path d="M11 7l5 5" />
      <rect x="3" y="19" width="18" height="3" rx="1" fill="#ffe57b" stroke="#ffe57b" />
    </>
  ),
  lists: (
    <>
      <path d="M9 6h11M9 12h11M9 18h11" />
      <path d="M4.5 6h.01M4.5 12h.01M4.5 18h.01" />
    </>
  ),
  letterList: (
    <>
      <path d="M11 6h9M11 12h9M11 18h9" />
      <path d="M6.5 4.5v3.5M6.5 6.2a1.6 1.6 0 1 0 0 .1" />
      <path d="M3.5 9.5v5M3.5 13a1.5 1.5 0 1 0 0-.1" />
      <path d="M7 17.2a1.6 1.6 0 1 0 0 2.1" />
    </>
  ),
  paperclip: (
    <path d="M21 11.5l-8.5 8.5a5.5 5.5 0 0 1-7.8-7.8l8.6-8.6a3.7 3.7 0 0 1 5.2 5.2l-8.6 8.6a1.8 1.8 0 0 1-2.6-2.6l7.9-7.9" />
  ),
} satisfies Record<string, ReactElement>;

export type IconKey = keyof typeof drawings;

export const ICON_KEYS = Object.keys(drawings) as IconKey[];

/** One toolbar icon, 16 × 16, stroked in the current text colour. */
export function Icon({ name }: { name: IconKey }) {
  return (
    <svg
      className={`icon icon-${name}`}
      width="16"
      height="16"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={name === 'highlight' ? 2 : 2.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {drawings[name]}
    </svg>
  );
}

/** The small down chevron of the block type button. */
export function Chevron({ className }: { className: string }) {
  return (
    <svg
      className={className}
      width="10"
      height="10"
      viewBox="0 0 10 10"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M2.5 4l2.5 2.5L7.5 4" />
    </svg>
  );
}

// A failed save or export, said in plain words: the kind of the host's failure mapped to a
// reason a person can act on, and where a copy of the file's old content was kept when the
// host had to keep one. Kinds without a plain reason get none: the toast then keeps to its
// fixed text rather than showing the system's wording.
import { HostError } from './host-bridge';
import type { ErrorKind } from './protocol';

const REASONS: Partial<Record<ErrorKind, string>> = {
  permission: "You don't have permission to write this file",
  not_found: 'The folder no longer exists',
  not_a_folder: 'Part of the path is not a folder',
  is_a_folder: 'There is a folder with that name',
  conflict: 'A file with that name already exists',
  disk_full: 'The disk is full',
  too_large: 'The file is too large for this disk',
  read_only: 'The disk is read-only',
  io: 'The disk reported an error',
  name_too_long: 'The file name is too long',
  busy: 'The file is in use by a running program',
  unavailable: 'The network folder is no longer available',
  out_of_memory: 'There is not enough memory',
  not_a_regular_file: 'It is a pipe or a device, not a file',
};

export function failureReason(error: unknown): string | null {
  if (!(error instanceof HostError)) return null;
  // The path now leads elsewhere than when the document was opened (a link or another file put
  // in its place); the host's own words name where.
  const reason = error.kind === 'changed_on_disk' ? error.detail || null : (REASONS[error.kind] ?? null);
  if (!error.backup) return reason;
  const kept = `Its previous content is kept in ${error.backup}`;
  return reason ? `${reason}. ${kept}` : kept;
}

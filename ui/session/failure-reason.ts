// A failed save, said in plain words: the host's error code (the system's errno, or 0) mapped
// to a reason a person can act on. Codes without a plain reason get none: the toast then keeps
// to its fixed text rather than showing the system's wording.
import { HostError } from './host-bridge';

const REASONS: Record<number, string> = {
  1: "You don't have permission to write this file", // EPERM
  13: "You don't have permission to write this file", // EACCES
  2: 'The folder no longer exists', // ENOENT
  20: 'Part of the path is not a folder', // ENOTDIR
  21: 'There is a folder with that name', // EISDIR
  17: 'A file with that name already exists', // EEXIST
  28: 'The disk is full', // ENOSPC
  122: 'Your disk quota is used up', // EDQUOT
  27: 'The file is too large for this disk', // EFBIG
  30: 'The disk is read-only', // EROFS
  5: 'The disk reported an error', // EIO
  36: 'The file name is too long', // ENAMETOOLONG
  26: 'The file is in use by a running program', // ETXTBSY
  116: 'The network folder is no longer available', // ESTALE
  107: 'The network folder is no longer available', // ENOTCONN
  112: 'The network folder is no longer available', // EHOSTDOWN
  12: 'There is not enough memory', // ENOMEM
  29: 'It is a pipe or a device, not a file', // ESPIPE
};

// ELOOP: the path now leads elsewhere than when the document was opened (a link or another
// file put in its place); the host's own words name where.
const SAID_BY_HOST = new Set([40]);

export function failureReason(error: unknown): string | null {
  if (!(error instanceof HostError)) return null;
  if (SAID_BY_HOST.has(error.code)) return error.message;
  return REASONS[error.code] ?? null;
}

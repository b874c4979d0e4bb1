// The page's protocol names against the host's, read from the host's source.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { MENU_COMMANDS, PAGE_COMMANDS } from './protocol';

const HOST_PROTOCOL = readFileSync(join(__dirname, '../../src/lib/protocol.h'), 'utf8');

/** The strings of one `std::array` of the host's protocol header. */
function hostList(name: string): string[] {
  const body = new RegExp(`\\b${name} = \\{([^}]*)\\};`).exec(HOST_PROTOCOL)?.[1];
  if (body === undefined) throw new Error(`${name} is not in the host's protocol header`);
  return [...body.matchAll(/"([^"]*)"/g)].map((match) => match[1]);
}

describe('the page and the host name the same', () => {
  test.each([
    ['commands', 'kPageCommands', PAGE_COMMANDS],
    ['menu commands', 'kPageMenuCommands', MENU_COMMANDS],
  ])('%s', (_, hostName, pageList) => {
    expect([...pageList].sort()).toEqual(hostList(hostName).sort());
    expect(new Set(pageList).size).toBe(pageList.length);
  });
});

import { getSchema } from '@tiptap/core';
import { describe, expect, test } from 'vitest';
import { createExtensions } from '../editor/extensions';
import { UnrepresentableText } from '../markdown/control-characters';
import { openFailureReason, suggestedSaveName } from './document-files';
import { HostError } from './host-bridge';

const schema = getSchema(createExtensions());
const text = (t: string) => (t ? [schema.text(t)] : []);
const heading = (t: string, level = 1) => schema.nodes.heading.create({ level }, text(t));
const paragraph = (t: string) => schema.nodes.paragraph.create(null, text(t));
const doc = (...blocks: ReturnType<typeof paragraph>[]) => schema.nodes.doc.create(null, blocks);

describe('suggestedSaveName', () => {
  test.each([
    ['the document keeps its own name', doc(heading('Plan')), 'notes.md', 'notes.md'],
    ['a typed name without extension gains .md', doc(), 'notes', 'notes.md'],
    ['the first heading, wherever it is', doc(paragraph('intro'), heading('Trip: Rome/Paris?', 2), heading('Later')), null, 'Trip Rome Paris.md'],
    ['no heading', doc(paragraph('just text')), null, 'untitled.md'],
    ['an empty heading', doc(heading('')), null, 'untitled.md'],
    ['leading dots would hide the file', doc(heading('...hidden')), null, 'hidden.md'],
  ])('%s', (_case, document, fileName, expected) => {
    expect(suggestedSaveName(document, fileName)).toBe(expected);
  });

  test('a long heading is cut to a usable name', () => {
    const name = suggestedSaveName(doc(heading('word '.repeat(40))), null);
    expect(name.length).toBeLessThanOrEqual(83);
    expect(name).toMatch(/^word( word)*\.md$/);
  });
});

test.each([
  ['not_found', 'no such file'],
  ['is_a_folder', 'is a folder'],
  ['not_text', 'not a text file'],
  ['not_utf8', 'not valid UTF-8'],
  ['too_large', 'it is larger than Tessel opens'],
  ['io', null],
] as const)('openFailureReason of a %s failure is %j', (kind, reason) => {
  expect(openFailureReason(new HostError({ kind, code: 0, detail: 'the host\'s own words' }))).toBe(reason);
  expect(openFailureReason(new Error(kind))).toBeNull();
});

test('openFailureReason says why a file with control characters and their symbols is not opened', () => {
  expect(openFailureReason(new UnrepresentableText())).toBe('it holds a control character followed by a variation selector');
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { pastedPictureName } from '../editor/pictures';
import { loadMarkdown, saveMarkdown } from '../markdown/document';
import { headlessEditor } from '../testing/headless-editor';
import { settlePictures } from './document-pictures';

afterEach(() => vi.unstubAllGlobals());

describe('pasted picture names', () => {
  it.each([
    [new Date(2026, 11, 17, 15, 30, 12), 'pasted-2026-12-17-153012'],
    [new Date(2027, 0, 2, 3, 4, 5), 'pasted-2027-01-02-030405'],
  ])('%s is %s', (at, name) => expect(pastedPictureName(at)).toBe(name));
});

describe('settling pictures before a save', () => {
  const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

  it('stores each readable blob picture, leaves out one that cannot be read, and keeps every other block as read', async () => {
    vi.stubGlobal('fetch', async (src: string) => {
      if (src === 'blob:http://localhost/alive') return { ok: true, blob: async () => new Blob([PNG], { type: 'image/png' }) };
      throw new TypeError('Load failed');
    });
    const editor = headlessEditor();
    const file = '# Title\n\nKept  *as*  written.\n\n![a](blob:http://localhost/alive) and ![b](blob:http://localhost/gone)\n\n![a again](blob:http://localhost/alive)\n';
    loadMarkdown(editor, file);
    const firstBlocks = [editor.state.doc.child(0), editor.state.doc.child(1)];
    const stored: { dataUrl: string; name: string }[] = [];
    const left = await settlePictures(editor, async (dataUrl, name) => {
      stored.push({ dataUrl, name });
      return 'images/shot.png';
    });
    expect(left).toBe(1);
    expect(stored).toHaveLength(1);
    expect(stored[0].dataUrl).toMatch(/^data:image\/png;base64,/);
    expect(stored[0].name).toMatch(/^pasted-\d{4}-\d{2}-\d{2}-\d{6}$/);
    expect([editor.state.doc.child(0), editor.state.doc.child(1)]).toEqual(firstBlocks);
    const saved = saveMarkdown(editor);
    expect(saved).not.toContain('blob:');
    expect(saved).toContain('Kept  *as*  written.');
    expect(saved).toContain('![a](images/shot.png) and');
    expect(saved).toContain('![a again](images/shot.png)');
    editor.destroy();
  });

  it('leaves a document without blob pictures untouched', async () => {
    const editor = headlessEditor();
    loadMarkdown(editor, '![x](data:image/png;base64,iVBORw0KGgo=) ![y](images/y.png)\n');
    const before = editor.state.doc;
    expect(await settlePictures(editor, async () => 'never')).toBe(0);
    expect(editor.state.doc).toBe(before);
    editor.destroy();
  });
});

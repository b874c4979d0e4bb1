import type { Editor } from '@tiptap/core';
import { useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
import { normalizeEmbedAddress } from './embed-address';
import { runFormatCommand } from '../editor/commands';
import { insertPictureFile, type PictureStore } from '../editor/pictures';
import { IFRAME_DEFAULT_HEIGHT, IFRAME_DEFAULT_WIDTH } from '../editor/iframe';
import {
  BLOCK_TYPES,
  chooseBlockType,
  chooseOrderedList,
  DEFAULT_FONT,
  FONTS,
  type ShownActive,
} from './toolbar-state';
import { Chevron, Icon } from './icons';
import { useToolbarState } from './use-toolbar-state';
import { AddressInput } from './address-input';
import { classes, keepPress, MenuDivider, MenuItem } from './menu-item';
import { applyLinkAtSelection } from '../editor/link-editing';
import { useDismiss } from '../editor/use-dismiss';
import { inputPosition, popupPosition, type Position } from './placement';
import './toolbar.css';

export interface ToolbarProps {
  editor: Editor | null;
  /** The paper's current font-family value. */
  font?: string;
  /** Replaces the paper's font. */
  onFontChange?: (font: string) => void;
  /** Where a chosen picture goes (beside a saved document); kept in the document without it. */
  storePicture?: PictureStore;
}

/** The formatting toolbar in the window's title bar. Renders nothing without an editor. */
export function Toolbar({ editor, font, onFontChange, storePicture }: ToolbarProps) {
  if (!editor) return null;
  return <ToolbarControls editor={editor} font={font} onFontChange={onFontChange} storePicture={storePicture} />;
}

type PopupName = 'block' | 'aa' | 'lists' | 'attach' | 'table';

const POPUP_WIDTHS: Record<PopupName, number> = { block: 200, aa: 260, lists: 220, attach: 220, table: 240 };

interface OpenPopup {
  name: PopupName;
  position: Position;
}

function at(position: Position): CSSProperties {
  return { top: position.top, left: position.left };
}

function ToolbarControls({ editor, font, onFontChange, storePicture }: { editor: Editor } & Omit<ToolbarProps, 'editor'>) {
  // Re-rendered only when something the toolbar shows changes, not on every key press.
  const shown = useToolbarState(editor);
  const [popup, setPopup] = useState<OpenPopup | null>(null);
  const [ownFont, setOwnFont] = useState(DEFAULT_FONT);
  const [linkOpen, setLinkOpen] = useState(false);
  const [linkText, setLinkText] = useState('');
  const [embedOpen, setEmbedOpen] = useState(false);
  const [embedText, setEmbedText] = useState('');
  const [inputAt, setInputAt] = useState<Position>({ top: 120, left: 120 });
  const buttons = useRef<Partial<Record<PopupName, HTMLButtonElement | null>>>({});
  const fileInput = useRef<HTMLInputElement>(null);

  const close = () => setPopup(null);

  useDismiss(
    popup !== null,
    (target) =>
      !!popup &&
      target instanceof Element &&
      (!!target.closest(popup.name === 'aa' ? '.aa-popup' : '.menu-popup') || !!buttons.current[popup.name]?.contains(target)),
    close,
  );

  const toggle = (name: PopupName) => (event: MouseEvent<HTMLButtonElement>) => {
    if (popup?.name === name) {
      close();
      return;
    }
    const box = event.currentTarget.getBoundingClientRect();
    setPopup({ name, position: popupPosition(box, POPUP_WIDTHS[name], window.innerWidth) });
  };

  const choose = (action: () => void) => () => {
    close();
    action();
  };

  const placeInputs = () => {
    let caret: { left: number; bottom: number } | null = null;
    try {
      caret = editor.view.coordsAtPos(editor.state.selection.from);
    } catch {
      caret = null;
    }
    setInputAt(inputPosition(caret, window.innerWidth, window.innerHeight));
  };

  const chain = () => editor.chain().focus();
  const blockType = shown.block;
  const blockLabel = BLOCK_TYPES.find((entry) => entry.value === blockType)?.label ?? 'Paragraph';
  const orderedKind = shown.ordered;
  const isActive = (name: ShownActive) => shown.active.includes(name);
  const inTable = isActive('table');
  const inLink = isActive('link');
  const currentFont = font ?? ownFont;

  const pickImage = () => {
    const input = fileInput.current;
    if (!input) return;
    input.value = '';
    input.click();
  };

  const insertPicture = (file: File | undefined) => {
    if (file) void insertPictureFile(editor.view, file, storePicture);
  };

  const openEmbedInput = () => {
    setEmbedText('');
    placeInputs();
    setEmbedOpen(true);
  };

  const openLinkInput = () => {
    if (inLink) {
      chain().extendMarkRange('link').unsetLink().run();
      return;
    }
    const href = editor.getAttributes('link').href;
    setLinkText(typeof href === 'string' ? href : '');
    placeInputs();
    setLinkOpen(true);
  };

  const applyLink = () => {
    // The field is used as typed; an address the link library refuses changes nothing.
    applyLinkAtSelection(editor, linkText);
    setLinkOpen(false);
    setLinkText('');
  };

  const applyEmbed = () => {
    const src = normalizeEmbedAddress(embedText);
    if (src !== null) chain().setIframe({ src, width: IFRAME_DEFAULT_WIDTH, height: IFRAME_DEFAULT_HEIGHT }).run();
    setEmbedOpen(false);
    setEmbedText('');
  };

  const cancelLink = () => {
    setLinkOpen(false);
    setLinkText('');
    editor.commands.focus();
  };

  const cancelEmbed = () => {
    setEmbedOpen(false);
    setEmbedText('');
  };

  const onTableButton = (event: MouseEvent<HTMLButtonElement>) => {
    if (inTable) toggle('table')(event);
    else chain().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run();
  };

  const markButton = (name: 'bold' | 'italic' | 'underline' | 'highlight', title: string, run: () => void) => (
    <button
      type="button"
      className={classes('toolbar-btn', isActive(name) && 'toolbar-btn--active')}
      title={title}
      onClick={run}
    >
      <Icon name={name} />
    </button>
  );

  const menuButton = (name: PopupName, extra: string, title: string, content: ReactNode, active: boolean) => (
    <button
      type="button"
      ref={(element) => {
        buttons.current[name] = element;
      }}
      className={classes('toolbar-btn', extra, active && 'toolbar-btn--active')}
      title={title}
      onClick={name === 'table' ? onTableButton : toggle(name)}
    >
      {content}
    </button>
  );

  return (
    <div className="toolbar">
      <div className="toolbar-group">
        {menuButton(
          'block',
          'toolbar-block-btn',
          'Block type',
          <>
            <span className="toolbar-block-label">{blockLabel}</span>
            <Chevron className="toolbar-block-chevron" />
          </>,
          popup?.name === 'block',
        )}
      </div>

      <div className="toolbar-group">
        {markButton('bold', 'Bold (Ctrl+B)', () => runFormatCommand(editor, 'bold'))}
        {markButton('italic', 'Italic (Ctrl+I)', () => runFormatCommand(editor, 'italic'))}
        {markButton('underline', 'Underline (Ctrl+U)', () => runFormatCommand(editor, 'underline'))}
        {markButton('highlight', 'Highlight (==text==)', () => chain().toggleHighlight().run())}
      </div>

      <div className="toolbar-group">
        {menuButton(
          'aa',
          'toolbar-aa-btn',
          'Text formatting',
          <span className="toolbar-aa-label">Aa</span>,
          popup?.name === 'aa',
        )}
      </div>

      <div className="toolbar-group">
        {menuButton('lists', 'toolbar-lists-btn', 'Lists', <Icon name="lists" />, popup?.name === 'lists')}
      </div>

      <div className="toolbar-group">
        {menuButton('attach', 'toolbar-attach-btn', 'Attach', <Icon name="paperclip" />, popup?.name === 'attach')}
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          hidden
          onChange={(event) => insertPicture(event.currentTarget.files?.[0])}
        />
        {linkOpen && (
          <AddressInput
            at={inputAt}
            type="url"
            placeholder="https://..."
            action="Apply"
            value={linkText}
            onChange={setLinkText}
            onApply={applyLink}
            onCancel={cancelLink}
          />
        )}
        {embedOpen && (
          <AddressInput
            at={inputAt}
            type="text"
            placeholder="YouTube/Vimeo link or <iframe> embed code"
            action="Embed"
            value={embedText}
            onChange={setEmbedText}
            onApply={applyEmbed}
            onCancel={cancelEmbed}
          />
        )}
      </div>

      <div className="toolbar-group">
        {menuButton('table', 'toolbar-table-btn', inTable ? 'Table actions' : 'Insert Table', <Icon name="table" />, inTable)}
      </div>

      {popup?.name === 'block' && (
        <div className="menu-popup" onMouseDown={keepPress} style={at(popup.position)}>
          {BLOCK_TYPES.map((entry) => (
            <MenuItem
              key={entry.value}
              label={entry.label}
              check={entry.value === blockType ? '✓' : ''}
              active={entry.value === blockType}
              onChoose={choose(() => chooseBlockType(editor, entry.value))}
            />
          ))}
        </div>
      )}

      {popup?.name === 'aa' && (
        <div className="aa-popup" onMouseDown={keepPress} style={at(popup.position)}>
          <div className="aa-popup-section">
            <select
              className="toolbar-select toolbar-select--font"
              title="Font family"
              value={currentFont}
              onChange={(event) => (onFontChange ?? setOwnFont)(event.target.value)}
            >
              {FONTS.map((entry) => (
                <option key={entry.value} value={entry.value}>
                  {entry.label}
                </option>
              ))}
            </select>
          </div>
          <MenuItem icon="undo" label="Undo" disabled={!shown.canUndo} onChoose={choose(() => chain().undo().run())} />
          <MenuItem icon="redo" label="Redo" disabled={!shown.canRedo} onChoose={choose(() => chain().redo().run())} />
          <MenuDivider />
          <MenuItem
            icon="strikethrough"
            label="Strikethrough"
            active={isActive('strike')}
            onChoose={choose(() => runFormatCommand(editor, 'strikethrough'))}
          />
          <MenuItem
            icon="code"
            label="Inline code"
            active={isActive('code')}
            onChoose={choose(() => chain().toggleCode().run())}
          />
          <MenuDivider />
          <MenuItem
            icon="blockquote"
            label="Blockquote"
            active={isActive('blockquote')}
            onChoose={choose(() => runFormatCommand(editor, 'blockquote'))}
          />
          <MenuItem
            icon="codeBlock"
            label="Code block"
            active={isActive('codeBlock')}
            onChoose={choose(() => runFormatCommand(editor, 'codeBlock'))}
          />
          <MenuItem
            icon="horizontalRule"
            label="Horizontal rule"
            onChoose={choose(() => runFormatCommand(editor, 'horizontalRule'))}
          />
        </div>
      )}

      {popup?.name === 'lists' && (
        <div className="menu-popup" onMouseDown={keepPress} style={at(popup.position)}>
          <MenuItem
            icon="bulletList"
            label="Bullet list"
            active={isActive('bulletList')}
            onChoose={choose(() => runFormatCommand(editor, 'bulletList'))}
          />
          <MenuItem
            icon="orderedList"
            label="Numbered list"
            active={orderedKind === 'numbered'}
            onChoose={choose(() => chooseOrderedList(editor, 'numbered'))}
          />
          <MenuItem
            icon="letterList"
            label="Lettered list (a, b, c)"
            active={orderedKind === 'lettered'}
            onChoose={choose(() => chooseOrderedList(editor, 'lettered'))}
          />
          <MenuDivider />
          <MenuItem
            icon="taskList"
            label="To-do list"
            active={isActive('taskList')}
            onChoose={choose(() => runFormatCommand(editor, 'taskList'))}
          />
        </div>
      )}

      {popup?.name === 'attach' && (
        <div className="menu-popup" onMouseDown={keepPress} style={at(popup.position)}>
          <MenuItem icon="image" label="Image" onChoose={choose(pickImage)} />
          <MenuItem icon="embed" label="Video / embed" active={embedOpen} onChoose={choose(openEmbedInput)} />
          <MenuItem icon="link" label="Link" active={inLink} onChoose={choose(openLinkInput)} />
        </div>
      )}

      {popup?.name === 'table' && inTable && (
        <div className="menu-popup" onMouseDown={keepPress} style={at(popup.position)}>
          <MenuItem label="Add row below" onChoose={choose(() => chain().addRowAfter().run())} />
          <MenuItem label="Add column right" onChoose={choose(() => chain().addColumnAfter().run())} />
          <MenuDivider />
          <MenuItem label="Delete row" onChoose={choose(() => chain().deleteRow().run())} />
          <MenuItem label="Delete column" onChoose={choose(() => chain().deleteColumn().run())} />
          <MenuDivider />
          <MenuItem label="Merge / split cells" onChoose={choose(() => chain().mergeOrSplit().run())} />
          <MenuItem label="Toggle header row" onChoose={choose(() => chain().toggleHeaderRow().run())} />
          <MenuDivider />
          <MenuItem label="Delete table" danger onChoose={choose(() => chain().deleteTable().run())} />
        </div>
      )}
    </div>
  );
}

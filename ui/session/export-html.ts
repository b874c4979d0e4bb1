// File ▸ Export as HTML: the document as one standalone page with its styles inlined.
// Pictures keep the addresses the Markdown gives them, so a page exported beside its
// Markdown file shows the same pictures.

/** The page's own style rules, without imports that would reach the network. */
export function documentStyles(sheets: Iterable<CSSStyleSheet> = document.styleSheets): string {
  const rules: string[] = [];
  for (const sheet of sheets) {
    let list: CSSRuleList;
    try {
      list = sheet.cssRules;
    } catch {
      continue; // a sheet from elsewhere cannot be read
    }
    for (const rule of list) {
      if (rule instanceof CSSImportRule) {
        if (rule.styleSheet) rules.push(documentStyles([rule.styleSheet]));
        continue;
      }
      rules.push(rule.cssText);
    }
  }
  return rules.join('\n');
}

function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// The window's layout keeps the editor area in a fixed frame; a document page scrolls.
const STANDALONE_CSS = `
html, body { height: auto; overflow: visible; }
body { background: var(--editor-bg); padding: 24px 20px; }
.paper { min-height: 0; }
`;

/** A complete HTML file showing `documentHtml` as the editor does. */
export function standaloneHtml(title: string, documentHtml: string, styles: string, fontFamily: string): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    `<title>${escapeText(title)}</title>`,
    `<style>\n${styles}\n${STANDALONE_CSS}</style>`,
    '</head>',
    '<body>',
    `<div class="paper" style="font-family: ${fontFamily.replace(/"/g, '&quot;')}"><div class="wysiwyg-editor">${documentHtml}</div></div>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

/** The document's title for the exported page: its file name without the Markdown extension. */
export function exportTitle(fileName: string | null): string {
  if (!fileName) return 'Untitled';
  return fileName.replace(/\.(md|markdown|mdown|mkd|txt)$/i, '') || fileName;
}

#include "lib/menu.h"

#include <gtest/gtest.h>

#include "lib/tests/fake_shell.h"

namespace tessel {
namespace {

using testing::FakeShell;

TEST(Menu, SixSubmenusWithTheirOwnItemsAndShortcuts) {
  const auto menu = application_menu();
  std::vector<std::string> titles;
  std::vector<std::string> own;
  for (const auto& submenu : menu) {
    titles.push_back(submenu.title);
    for (const auto& entry : submenu.entries)
      if (entry.kind == MenuEntry::Kind::own) own.push_back(entry.id + "|" + entry.label + "|" + entry.shortcut);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Tessel", "File", "Edit", "Format", "View", "Window"}));
  EXPECT_EQ(own, (std::vector<std::string>{
                     "quit|Quit Tessel|CmdOrCtrl+Q", "new|New|CmdOrCtrl+N", "open|Open\u2026|CmdOrCtrl+O",
                     "save|Save|CmdOrCtrl+S", "saveAs|Save As\u2026|CmdOrCtrl+Shift+S",
                     "exportHtml|Export as HTML\u2026|", "exportPdf|Export as PDF\u2026|", "print|Print\u2026|CmdOrCtrl+P", "showInFolder|Show in Folder|",
                     "find|Find\u2026|CmdOrCtrl+F",
                     "replace|Find and Replace\u2026|CmdOrCtrl+H", "findNext|Find Next|CmdOrCtrl+G",
                     "findPrevious|Find Previous|CmdOrCtrl+Shift+G", "bold|Bold|CmdOrCtrl+B",
                     "italic|Italic|CmdOrCtrl+I", "underline|Underline|CmdOrCtrl+U",
                     "strikethrough|Strikethrough|CmdOrCtrl+Shift+X", "h1|Heading 1|CmdOrCtrl+1",
                     "h2|Heading 2|CmdOrCtrl+2", "h3|Heading 3|CmdOrCtrl+3",
                     "bulletList|Bullet List|CmdOrCtrl+Shift+8", "orderedList|Ordered List|CmdOrCtrl+Shift+7",
                     "taskList|Task List|CmdOrCtrl+Shift+9", "blockquote|Blockquote|CmdOrCtrl+Shift+B",
                     "codeBlock|Code Block|CmdOrCtrl+Shift+C", "horizontalRule|Horizontal Rule|",
                     "zoomIn|Zoom In|CmdOrCtrl+=", "zoomOut|Zoom Out|CmdOrCtrl+-",
                     "zoomReset|Actual Size|CmdOrCtrl+0", "toggleOutline|Outline|CmdOrCtrl+Shift+O", "toggleSource|Source|CmdOrCtrl+/",
                     "appearanceSystem|System Appearance|", "appearanceLight|Light Appearance|",
                     "appearanceDark|Dark Appearance|", "toggleFullscreen|Toggle Full Screen|F11"}));
  EXPECT_EQ(menu[0].entries[0].label, "About Tessel");
  // No macOS-only items (Hide, Hide Others, Show All): Ctrl+H is replace's, as in GNOME editors.
  ASSERT_EQ(menu[0].entries.size(), 3u);
  for (const auto& submenu : menu)
    for (const auto& entry : submenu.entries) {
      EXPECT_EQ(entry.label.find("Hide"), std::string::npos);
      if (accelerator(entry.shortcut) == "<Control>h") EXPECT_EQ(entry.label, "Find and Replace\u2026");
    }
  EXPECT_EQ(menu[1].entries.back().label, "Close Window");
  EXPECT_EQ(menu[5].entries.back().label, "Close Window");
}

TEST(Menu, ShortcutsBecomeGtkAccelerators) {
  EXPECT_EQ(accelerator("CmdOrCtrl+Shift+S"), "<Control><Shift>s");
  EXPECT_EQ(accelerator("CmdOrCtrl+0"), "<Control>0");
  EXPECT_EQ(accelerator("Ctrl+Cmd+F"), "<Control><Super>f");
  EXPECT_EQ(accelerator("CmdOrCtrl+="), "<Control>equal");
  EXPECT_EQ(accelerator("CmdOrCtrl+-"), "<Control>minus");
  EXPECT_EQ(accelerator("CmdOrCtrl++"), "<Control>plus");
  EXPECT_EQ(accelerator("CmdOrCtrl+/"), "<Control>slash");
  EXPECT_EQ(accelerator("F11"), "F11");
  EXPECT_EQ(accelerator(""), "");
}

TEST(MenuHandler, PageCommandsGoToTheFocusedWindowElseTheFirstElseNowhere) {
  FakeShell shell;
  AppState state(17000);
  UnsavedWork unsaved;
  MenuHandler menu(shell, state, unsaved);

  menu.choose("save");
  EXPECT_TRUE(shell.events.empty());

  shell.open = {"win-0", "win-1"};
  shell.focused = "win-1";
  menu.choose("save");
  shell.focused.clear();
  menu.choose("bold");
  ASSERT_EQ(shell.events.size(), 2u);
  EXPECT_EQ(shell.events[0].label + shell.events[0].name + shell.events[0].payload, "win-1menu-command\"save\"");
  EXPECT_EQ(shell.events[1].label + shell.events[1].payload, "win-0\"bold\"");
}

TEST(MenuHandler, HostItemsAreCarriedOutByTheHostAndNeverSent) {
  FakeShell shell;
  AppState state(17000);
  UnsavedWork unsaved;
  MenuHandler menu(shell, state, unsaved);

  menu.choose("toggleFullscreen");  // no window: nothing
  menu.choose("new");
  shell.run_tasks();
  ASSERT_EQ(shell.created.size(), 1u);
  EXPECT_EQ(state.take_init("win-0"), WindowInit::blank());
  menu.choose("toggleFullscreen");  // state unknown: treated as windowed
  EXPECT_TRUE(shell.fullscreen["win-0"]);
  menu.choose("toggleFullscreen");
  EXPECT_FALSE(shell.fullscreen["win-0"]);
  EXPECT_TRUE(shell.events.empty());

  menu.choose("quit");
  EXPECT_EQ(shell.exits, std::vector<int>{0});
  EXPECT_TRUE(shell.questions.empty());
}

}  // namespace
}  // namespace tessel

/*
 * Builds the application's menu bar and carries out what is chosen from it. install_app_menu turns
 * the entries of application_menu into items and registers one action per distinct name. Apart
 * from items with an appearance target, choosing one activates its action, and on_activate either
 * runs a standard role or offers the id to the shell's own commands before the menu handler. Edits
 * to the page go to the focused web view, behind the keys typed earlier.
 */
#include "shell/gtk/app_menu.h"

#include "lib/config.h"
#include "lib/desktop_keys.h"
#include "shell/gtk/appearance.h"
#include "shell/gtk/clipboard_pictures.h"
#include "shell/gtk/input_order.h"
#include "shell/gtk/printing.h"
#include "shell/gtk/recent_menu.h"
#include "shell/gtk/show_in_folder.h"

namespace tessel {

namespace {

// Points to the shell and the handler without owning them, so both must outlive the actions that
// use this.
struct MenuContext {
  GtkShell* shell;
  MenuHandler* handler;
};

// The prefix keeps own ids apart from the standard names in the shared action map: an own "copy"
// becomes "cmd-copy".
std::string action_for_own(const std::string& id) { return "cmd-" + id; }

// Each role needs a distinct name, since install_app_menu creates no second action for a name it
// has already seen.
std::string action_for_role(StandardRole role) {
  switch (role) {
    case StandardRole::about: return "about";
    case StandardRole::undo: return "undo";
    case StandardRole::redo: return "redo";
    case StandardRole::cut: return "cut";
    case StandardRole::copy: return "copy";
    case StandardRole::paste: return "paste";
    case StandardRole::select_all: return "select-all";
    case StandardRole::minimize: return "minimize";
    case StandardRole::close_window: return "close-window";
  }
  return "";
}

// The icon comes from the executable's own resources (see data/icons.gresource.xml).
void show_about(GtkWindow* parent) {
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
  gtk_about_dialog_set_program_name(dialog, config::kProductName);
  gtk_about_dialog_set_version(dialog, config::kVersion);
  gtk_about_dialog_set_comments(dialog, config::kDescription);
  gtk_about_dialog_set_logo_icon_name(dialog, config::kIdentifier);
  if (*config::kWebsite) gtk_about_dialog_set_website(dialog, config::kWebsite);
  if (*config::kLicense) gtk_about_dialog_set_license(dialog, config::kLicense);
  gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  // Closing must destroy the dialog, because every call builds a new one and hidden ones would
  // pile up.
  gtk_window_set_hide_on_close(GTK_WINDOW(about), FALSE);
  gtk_window_present(GTK_WINDOW(about));
}

// Undo and redo go to the editor's own history, as the key presses would.
void send_history_input(GtkShell& shell, WebKitWebView* view, const char* input_type) {
  // The event bubbles so that a listener on an ancestor of the focused element sees it too, and is
  // cancelable so that the editor can handle it itself. With no active element the script does
  // nothing. input_type is placed between quotes unescaped, so it has to stay a plain word such as
  // historyUndo.
  shell.run_in_page(view, std::string("document.activeElement && document.activeElement.dispatchEvent("
                                      "new InputEvent('beforeinput', { inputType: '") +
                              input_type + "', bubbles: true, cancelable: true }));");
}

// What the menu does to the page acts after the keys typed before it was chosen.
void in_page_after_keys(GtkShell& shell, StandardRole role) {
  // The view is picked when the item is chosen, not when the queued step runs, so a change of
  // focus in between does not send the command to another window.
  WebKitWebView* view = shell.focused_view();
  if (!view) return;
  after_keys(view, [&shell, view, role] {
    switch (role) {
      case StandardRole::undo: send_history_input(shell, view, "historyUndo"); break;
      case StandardRole::redo: send_history_input(shell, view, "historyRedo"); break;
      case StandardRole::cut: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT); break;
      case StandardRole::copy: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY); break;
      case StandardRole::paste:
        // A true result means the paste has been dealt with, and the ordinary paste command is
        // then left out.
        if (!paste_unreadable_picture(view)) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
        break;
      case StandardRole::select_all: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
      default: break;
    }
  });
}

// Page edits wait for earlier keys, while the window commands act at once. With no focused window,
// minimize and close do nothing.
void run_standard(GtkShell& shell, StandardRole role) {
  GtkWindow* focused = shell.focused_window();
  switch (role) {
    case StandardRole::about: show_about(focused); break;
    case StandardRole::undo:
    case StandardRole::redo:
    case StandardRole::cut:
    case StandardRole::copy:
    case StandardRole::paste:
    case StandardRole::select_all: in_page_after_keys(shell, role); break;
    case StandardRole::minimize: if (focused) gtk_window_minimize(focused); break;
    case StandardRole::close_window: if (focused) gtk_window_close(focused); break;
  }
}

// One per action, and one of two forms: a standard item has a role and an empty id, an own item
// has its id and no role. on_activate tells them apart by the role.
struct ActionData {
  MenuContext* context;
  GtkApplication* app;
  std::string id;  // own items
  std::optional<StandardRole> role;
};

void on_activate(GSimpleAction*, GVariant*, gpointer data) {
  const auto* action = static_cast<ActionData*>(data);
  GtkShell& shell = *action->context->shell;
  if (action->role)
    run_standard(shell, *action->role);
  // The appearance, printing and the file manager are the shell's own; the rest is the host's.
  else if (!choose_appearance(action->id) && !run_print_command(shell, action->id) && !run_show_in_folder(shell, action->id))
    action->context->handler->choose(action->id);
}

}  // namespace

void install_app_menu(GtkApplication* app, GtkShell& shell, MenuHandler& handler) {
  install_appearance(app);
  // Lives as long as the application: freed with it, as each action's data is with its action.
  auto* context = new MenuContext{&shell, &handler};
  g_object_set_data_full(G_OBJECT(app), "tessel-menu-context", context,
                         +[](gpointer data) { delete static_cast<MenuContext*>(data); });
  GMenu* menubar = g_menu_new();
  std::set<std::string> added;
  for (const auto& submenu : application_menu()) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    // Ends the current group and starts the next. An empty section is dropped, so doubled or
    // trailing separators leave no blank group. The menu takes its own reference to an appended
    // section, which is why ours is released either way.
    const auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const auto& entry : submenu.entries) {
      if (entry.kind == MenuEntry::Kind::separator) {
        close_section();
        continue;
      }
      const bool own = entry.kind == MenuEntry::Kind::own;
      const std::string name = own ? action_for_own(entry.id) : action_for_role(entry.role);
      // Menu items and accelerators need the "app." scope, while the action itself is registered
      // under the bare name: "open" is added as "cmd-open" and addressed as "app.cmd-open".
      const std::string detailed = "app." + name;
      // The appearance items share one stateful action, which marks the current choice.
      const auto radio = own ? appearance_menu_target(entry.id) : std::nullopt;
      GMenuItem* item = g_menu_item_new(entry.label.c_str(), radio ? radio->c_str() : detailed.c_str());
      // Copy, cut, paste and select-all stay with the focused web view's own key handling, undo
      // and redo with the editor's, and save with the page (in order with the typing before it):
      // the menu shows their keys without taking them.
      const bool page_keys = own ? key_left_to_page(entry.id)
                                 : (entry.role == StandardRole::undo || entry.role == StandardRole::redo ||
                                    entry.role == StandardRole::cut || entry.role == StandardRole::copy ||
                                    entry.role == StandardRole::paste || entry.role == StandardRole::select_all);
      // The attribute only displays the key; nothing is registered with the application, so the
      // press still reaches the page.
      if (page_keys && !entry.shortcut.empty())
        g_menu_item_set_attribute(item, "accel", "s", accelerator(entry.shortcut).c_str());
      g_menu_append_item(section, item);
      g_object_unref(item);
      // Added right after the "open" item, so the submenu lands in the same section, directly
      // below it.
      if (own && entry.id == "open")
        g_menu_append_submenu(section, "Open Recent", recent_files_menu(app, [&shell](const std::string& uri) {
                                // Tested when a recent file is chosen, so open_files may be set
                                // after the menu has been built.
                                if (shell.open_files) shell.open_files({uri});
                              }));
      // An entry that appears twice still gets both its items, which share the first one's action
      // and accelerators.
      if (!added.insert(name).second) continue;

      GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
      auto* data = new ActionData{context, app, own ? entry.id : "", own ? std::nullopt : std::optional(entry.role)};
      // The closure owns the data: the destroy callback frees it when the signal is disconnected
      // or the action is finalized.
      g_signal_connect_data(action, "activate", G_CALLBACK(on_activate), data,
                            +[](gpointer data, GClosure*) { delete static_cast<ActionData*>(data); }, GConnectFlags{});
      g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
      g_object_unref(action);
      // Keys left to the page must not become accelerators, or GTK could take the press before the
      // web view. An entry without a main shortcut gets no extra ones either.
      if (page_keys || entry.shortcut.empty()) continue;
      std::vector<std::string> keys = {accelerator(entry.shortcut)};
      for (auto& extra : extra_accelerators(entry.id)) keys.push_back(std::move(extra));
      std::vector<const char*> accels;
      // The pointers borrow from the strings in keys, so keys has to be complete before this loop;
      // growing it afterwards could leave them dangling. GTK expects the list to end with a null
      // pointer.
      for (const auto& key : keys) accels.push_back(key.c_str());
      accels.push_back(nullptr);
      gtk_application_set_accels_for_action(app, detailed.c_str(), accels.data());
    }
    // The last group has no separator after it, so it is closed here. That call leaves a fresh,
    // empty section behind, which the next line releases.
    close_section();
    g_object_unref(section);
    g_menu_append_submenu(menubar, submenu.title.c_str(), G_MENU_MODEL(menu));
    g_object_unref(menu);
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(menubar));
  g_object_unref(menubar);
}

}  // namespace tessel

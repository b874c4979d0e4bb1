/*
 * Takes over a paste when the clipboard offers a picture only in a type WebKit cannot load. A key
 * press or the menu's call reaches begin_paste, which picks the type and starts an asynchronous
 * read. on_stream receives the stream, on_chunk collects it piece by piece, and finish checks the
 * bytes and calls the handler stored on the view. One heap-allocated Read travels through these
 * callbacks. The paste is claimed before any byte is read, so a later failure pastes nothing and
 * does not fall back to WebKit.
 */
#include "shell/gtk/clipboard_pictures.h"

#include <array>
#include <iostream>
#include <memory>
#include <string_view>

#include "lib/picture_files.h"

namespace tessel {

namespace {

// The view's handler is stored under this key; a view without it is left to WebKit.
constexpr const char* kPasteKey = "tessel-paste-picture";

// Picture types GTK has no loader for, so WebKit's paste drops them.
constexpr std::array<const char*, 2> kUnreadable = {"image/webp", "image/avif"};

// The type to read when the clipboard offers a picture WebKit cannot paste and nothing it can:
// a clipboard with text or a picture type GTK reads is WebKit's to paste as always.
const char* unreadable_picture_type(GdkClipboard* clipboard) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
  if (gdk_clipboard_is_local(clipboard)) return nullptr;  // copied in this process: WebKit reads it
  // The first unreadable type offered wins, but one readable type anywhere in the list cancels it:
  // image/webp with image/avif gives image/webp, image/webp with text/html gives none. Other types
  // are ignored.
  const char* found = nullptr;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view type = types[i];
    bool unreadable = false;
    for (const char* candidate : kUnreadable) unreadable = unreadable || type == candidate;
    if (unreadable) {
      if (!found) found = types[i];
    } else if (type.starts_with("text/") || type.starts_with("image/") || type == "UTF8_STRING" || type == "STRING" ||
               type == "TEXT") {
      return nullptr;
    }
  }
  return found;
}

// Must stay at one address while a read is pending: GObject holds the address of `view`, and the
// stream writes into `chunk`. A pending operation owns it as a raw pointer, and each callback
// takes it back into a unique_ptr.
struct Read {
  GObject* view;  // a weak pointer: the window may close while the clipboard answers
  std::string type;
  std::string bytes;
  GInputStream* stream = nullptr;
  std::array<char, 64 * 1024> chunk{};

  ~Read() {
    if (stream) g_object_unref(stream);
    // Otherwise GObject would write null into freed memory when the view goes away. A null `view`
    // means that has already happened and the registration is gone.
    if (view) g_object_remove_weak_pointer(view, reinterpret_cast<gpointer*>(&view));
  }
};

void finish(std::unique_ptr<Read> read) {
  if (!read->view) return;
  // The bytes must be the picture the clipboard named, as any stored picture must be.
  if (picture_content_type(read->bytes, "") != read->type) {
    std::cerr << "Tessel: the clipboard's " << read->type << " picture is not one; nothing pasted\n";
    return;
  }
  auto* paste = static_cast<PastePicture*>(g_object_get_data(read->view, kPasteKey));
  if (!paste) return;
  // Base64 turns three bytes into four characters, so a picture of 3 MB makes a URL of about 4 MB.
  char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(read->bytes.data()), read->bytes.size());
  const std::string url = "data:" + read->type + ";base64," + encoded;
  g_free(encoded);
  (*paste)(WEBKIT_WEB_VIEW(read->view), url);
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking ownership first lets every early return below free the buffer, the stream and the weak
  // pointer.
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  GError* error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got < 0) {
    std::cerr << "Tessel: the clipboard's picture could not be read: " << error->message << '\n';
    g_error_free(error);
    return;
  }
  // Zero bytes mean the end of the stream, not an error.
  if (got == 0) return finish(std::move(read));
  read->bytes.append(read->chunk.data(), static_cast<std::size_t>(got));
  // Checked after each piece, so the buffer passes the limit by at most one chunk of 65536 bytes.
  if (read->bytes.size() > kMaxPictureBytes) {
    std::cerr << "Tessel: the clipboard's picture is larger than a picture may be; nothing pasted\n";
    return;
  }
  GInputStream* stream = read->stream;
  // From here the pending read owns the object and hands it back to on_chunk as `data`.
  Read* next = read.release();
  g_input_stream_read_async(stream, next->chunk.data(), next->chunk.size(), G_PRIORITY_DEFAULT, nullptr, on_chunk,
                            next);
}

void on_stream(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  GError* error = nullptr;
  // Only one type was asked for, so the type actually delivered is not requested here.
  read->stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, &error);
  if (!read->stream) {
    std::cerr << "Tessel: the clipboard's picture could not be read: " << error->message << '\n';
    g_error_free(error);
    return;
  }
  GInputStream* stream = read->stream;
  Read* next = read.release();
  g_input_stream_read_async(stream, next->chunk.data(), next->chunk.size(), G_PRIORITY_DEFAULT, nullptr, on_chunk,
                            next);
}

bool begin_paste(WebKitWebView* view) {
  if (!g_object_get_data(G_OBJECT(view), kPasteKey)) return false;
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view));
  const char* type = unreadable_picture_type(clipboard);
  if (!type) return false;
  auto* read = new Read{G_OBJECT(view), type};
  // Registered only now that the Read has its final address.
  g_object_add_weak_pointer(read->view, reinterpret_cast<gpointer*>(&read->view));
  const char* types[] = {type, nullptr};
  gdk_clipboard_read_async(clipboard, types, G_PRIORITY_DEFAULT, nullptr, on_stream, read);
  return true;
}

gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  // Dropping the other state bits lets the shortcuts work with Caps Lock or Num Lock on. The
  // comparison is exact, so Ctrl+Shift+V is not taken.
  const auto modifiers = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
  const bool paste = (modifiers == GDK_CONTROL_MASK && (keyval == GDK_KEY_v || keyval == GDK_KEY_V)) ||
                     (modifiers == GDK_SHIFT_MASK && (keyval == GDK_KEY_Insert || keyval == GDK_KEY_KP_Insert));
  // TRUE stops the key press here; FALSE lets it go on to the page.
  return paste && begin_paste(WEBKIT_WEB_VIEW(data));
}

}  // namespace

void paste_unreadable_pictures(WebKitWebView* view, PastePicture paste) {
  // The view owns the handler: it is deleted with the view, or when another one is stored under
  // the same key.
  g_object_set_data_full(G_OBJECT(view), kPasteKey, new PastePicture(std::move(paste)),
                         [](gpointer data) { delete static_cast<PastePicture*>(data); });
  GtkEventController* keys = gtk_event_controller_key_new();
  // The capture phase runs before the view's own key handling, which would otherwise start
  // WebKit's paste.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), view);
  gtk_widget_add_controller(GTK_WIDGET(view), keys);
}

bool paste_unreadable_picture(WebKitWebView* view) { return begin_paste(view); }

}  // namespace tessel

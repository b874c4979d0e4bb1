/*
 * Turns WebKit's hardware acceleration off when /dev/dri cannot be opened or lists no name
 * starting with renderD.
 */
#include "shell/gtk/frame_path.h"

#include <string_view>

namespace tessel {

namespace {

bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (std::string_view(name).rfind("renderD", 0) == 0) found = true;
  g_dir_close(dir);
  return found;
}

}  // namespace

void choose_frame_path(WebKitSettings* settings) {
  // Looked up on the first call; later calls reuse the answer.
  static const bool gpu = has_render_node();
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace tessel

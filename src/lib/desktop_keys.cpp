/*
 * Fixed lookups by menu command id; an unlisted id has no extra accelerators and is not left to
 * the page.
 */
#include "lib/desktop_keys.h"

namespace tessel {

std::vector<std::string> extra_accelerators(const std::string& id) {
  if (id == "zoomIn") return {"<Control>plus", "<Control>KP_Add"};
  if (id == "zoomOut") return {"<Control>KP_Subtract"};
  if (id == "zoomReset") return {"<Control>KP_0"};
  return {};
}

bool key_left_to_page(const std::string& id) { return id == "save" || id == "saveAs"; }

}  // namespace tessel

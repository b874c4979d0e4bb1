/*
 * Writes a window's starting record as JSON and keeps two maps by window label: records waiting to
 * be collected, and the file belonging to each window. store_init fills both. take_init empties
 * only the first, so a window's file is still known after its record has been handed out.
 */
#include "lib/app_state.h"

#include <nlohmann/json.hpp>

namespace tessel {

const char* kind_name(WindowInit::Kind kind) {
  switch (kind) {
    case WindowInit::Kind::file: return "file";
    case WindowInit::Kind::welcome: return "welcome";
    case WindowInit::Kind::blank: return "blank";
    case WindowInit::Kind::recovered: return "recovered";
  }
  return "blank";
}

std::string WindowInit::to_json() const {
  nlohmann::ordered_json record;
  record["kind"] = kind_name(kind);
  // A path set on a welcome or blank record is written as null.
  const bool has_path = (kind == Kind::file || kind == Kind::recovered) && path;
  record["path"] = has_path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr);
  if (kind == Kind::recovered) {
    record["markdown"] = markdown ? nlohmann::ordered_json(*markdown) : nlohmann::ordered_json(nullptr);
    record["reason"] = reason;
    if (file_changed) record["file_changed"] = true;
    if (!draft_too_large.empty()) record["draft_too_large"] = draft_too_large;
    // The caret and the text before it come from taken, but are written only when untaken has
    // something to report.
    if (!untaken.empty()) {
      record["untaken_keys"] = {{"text", untaken.text},
                                {"other", untaken.other},
                                {"rest", untaken.rest},
                                {"place", untaken.place.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(untaken.place)},
                                {"caret", taken.caret ? nlohmann::ordered_json(*taken.caret) : nlohmann::ordered_json(nullptr)},
                                {"before", taken.before}};
    }
  }
  // A path may hold bytes that are not UTF-8; with replace they become U+FFFD, where the default
  // handler would throw.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void AppState::store_init(const std::string& label, WindowInit init) {
  // Copied before init is moved from on the next line; the order matters.
  if (init.path) window_files_[label] = *init.path;
  pending_inits_[label] = std::move(init);
}

void AppState::set_window_file(const std::string& label, const std::string& path) {
  if (path.empty())
    window_files_.erase(label);
  else
    window_files_[label] = path;
}

std::string AppState::window_file(const std::string& label) const {
  const auto found = window_files_.find(label);
  return found == window_files_.end() ? std::string() : found->second;
}

// Hands a record out once: a second call for the same label finds nothing.
std::optional<WindowInit> AppState::take_init(const std::string& label) {
  const auto found = pending_inits_.find(label);
  if (found == pending_inits_.end()) return std::nullopt;
  WindowInit init = std::move(found->second);
  pending_inits_.erase(found);
  return init;
}

bool AppState::has_pending_init(const std::string& label) {
  return pending_inits_.count(label) != 0;
}

}  // namespace tessel

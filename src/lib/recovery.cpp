#include "lib/recovery.h"

#include <iostream>

#include "lib/windows.h"

namespace tessel {

WindowInit recovery_init(const std::optional<Draft>& draft, const std::string& represented_file, PageLoss loss) {
  const std::string reason = loss == PageLoss::crashed ? "crashed" : "unresponsive";
  if (draft) return WindowInit::recovered(draft->path, draft->markdown, reason);
  std::optional<std::string> path;
  if (!represented_file.empty()) path = represented_file;
  return WindowInit::recovered(path, std::nullopt, reason);
}

int offer_left_behind_drafts(Shell& shell, AppState& state, WindowDrafts& drafts) {
  int opened = 0;
  for (const Draft& draft : drafts.journal().all()) {
    const auto label = create_window(shell, state, WindowInit::recovered(draft.path, draft.markdown, "left-behind"));
    if (!label) {
      // The draft stays on disk for the next launch.
      std::cerr << "Tessel: failed to open a recovered draft: " << label.error() << '\n';
      continue;
    }
    drafts.adopt(label.value(), draft);
    ++opened;
  }
  return opened;
}

bool RecoveryBudget::spend(const std::string& label, Clock::time_point now) {
  auto& times = spent_[label];
  while (!times.empty() && now - times.front() >= window_) times.pop_front();
  if (static_cast<int>(times.size()) >= limit_) return false;
  times.push_back(now);
  return true;
}

}  // namespace tessel

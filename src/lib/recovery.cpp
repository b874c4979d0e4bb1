#include "lib/recovery.h"

#include <iostream>

#include "lib/windows.h"

namespace tessel {

namespace {

WindowInit draft_init(const Draft& draft, std::string reason) {
  WindowInit init = WindowInit::recovered(draft.path, draft.markdown, std::move(reason));
  init.file_changed = file_changed_since(draft);
  return init;
}

}  // namespace

WindowInit recovery_init(const std::optional<Draft>& draft, const std::string& window_file, PageLoss loss) {
  const std::string reason = loss == PageLoss::crashed ? "crashed" : "unresponsive";
  if (draft) return draft_init(*draft, reason);
  std::optional<std::string> path;
  if (!window_file.empty()) path = window_file;
  return WindowInit::recovered(path, std::nullopt, reason);
}

WindowInit lost_page_init(AppState& state, const std::string& label, const std::optional<Draft>& draft,
                          const std::string& represented_file, PageLoss loss) {
  if (auto untaken = state.take_init(label)) return *untaken;
  // A page that died while its file was arriving never named it: the host knows it anyway.
  return recovery_init(draft, represented_file.empty() ? state.window_file(label) : represented_file, loss);
}

int offer_left_behind_drafts(Shell& shell, AppState& state, WindowDrafts& drafts, int limit) {
  int opened = 0;
  for (const Draft& listed : drafts.journal().all()) {
    if (opened >= limit) break;
    // A draft whose owner still runs (another instance on this home) is not ours to offer.
    auto lock = drafts.journal().claim(listed.id);
    if (!lock) continue;
    // Read again under the lock: its owner may have saved and removed it meanwhile.
    auto draft = drafts.journal().read(listed.id);
    if (!draft) continue;
    WindowInit init = draft_init(*draft, "left-behind");
    // A draft of the older format whose file is as it was: that file is its base from now on.
    if (!draft->base_known && !init.file_changed && draft->path) {
      draft->base = file_base(*draft->path);
      draft->base_known = true;
    }
    if (draft->too_large) {
      init.markdown.reset();
      init.draft_too_large = drafts.journal().file_of(draft->id)->string();
      std::cerr << "Tessel: a draft is too large to open; it is kept at " << init.draft_too_large << '\n';
    }
    const auto label = create_window(shell, state, init);
    if (!label) {
      // The draft stays on disk for the next launch.
      std::cerr << "Tessel: failed to open a recovered draft: " << label.error() << '\n';
      continue;
    }
    // A draft too large to open is never the window's: closing it leaves the draft alone.
    if (!draft->too_large) {
      drafts.adopt(label.value(), *draft, std::move(*lock));
      // Edited from now on, while the draft still loads into its page: closing asks, and
      // logging out is held off.
      shell.set_document_edited(label.value(), true);
    }
    ++opened;
  }
  // Locks of drafts their owners removed, or of drafts that were never written.
  drafts.journal().sweep();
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

#pragma once
// Bringing documents back: a window whose page was lost, and drafts an earlier run left behind.
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "lib/app_state.h"
#include "lib/drafts.h"
#include "lib/shell.h"

namespace tessel {

enum class PageLoss { crashed, unresponsive };

// What the window's new page shows: its draft, else its file as on disk, else nothing. A
// draft whose file changed on disk since it began says so.
WindowInit recovery_init(const std::optional<Draft>& draft, const std::string& window_file, PageLoss loss);

// The init for a window whose page was lost: one its page never took stays as it was (the
// page died before or while it started), else recovery_init.
WindowInit lost_page_init(AppState& state, const std::string& label, const std::optional<Draft>& draft,
                          const std::string& represented_file, PageLoss loss);

// Main thread, before the first ordinary window: one window per draft on disk that no
// running instance holds, each continuing its draft, at most `limit` of them (hundreds of
// windows at once would exhaust memory; the rest wait on disk for a window to close). A draft
// too large to open is kept: its window shows the file and names the draft. Returns how many
// windows were opened.
inline constexpr int kRecoveredAtOnce = 8;
int offer_left_behind_drafts(Shell& shell, AppState& state, WindowDrafts& drafts, int limit = kRecoveredAtOnce);

// A page that dies again and again (a document that crashes the engine) is not reloaded
// for ever: at most `limit` recoveries per window within `window`.
class RecoveryBudget {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RecoveryBudget(int limit = 3, Clock::duration window = std::chrono::seconds(60))
      : limit_(limit), window_(window) {}
  bool spend(const std::string& label, Clock::time_point now = Clock::now());

 private:
  int limit_;
  Clock::duration window_;
  std::map<std::string, std::deque<Clock::time_point>> spent_;
};

}  // namespace tessel

#pragma once
// How the host knows that a page came from this process's own page server and not from
// whatever else answered the address. The host loads each page with a fresh challenge in a
// request header; the server alone knows the proof issued with it and sends that back in
// a response header, which the host checks before the page may commit. Both are random
// and good for one load; neither is in anything the page's script can read (script sees
// neither the request nor the response headers of its own document).
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

inline constexpr const char* kChallengeHeader = "Tessel-Challenge";
inline constexpr const char* kProofHeader = "Tessel-Proof";

struct PageTicket {
  std::string challenge;
  std::string proof;
};

class PageProofs {
 public:
  // A fresh pair for one load (the host).
  PageTicket issue();
  // The proof for a challenge this process issued and has not retired (the server).
  std::optional<std::string> answer(std::string_view challenge) const;
  // Once the load's answer has been judged, a newer load replaces it, or its view goes.
  // Nothing else ends a ticket: many windows opening at once (recovered drafts) each keep
  // theirs until their server answers, however many there are.
  void retire(std::string_view challenge);

 private:
  mutable std::mutex mutex_;
  std::vector<PageTicket> open_;  // oldest first
};

// Equality that takes as long whatever the first difference.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace tessel

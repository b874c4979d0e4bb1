/*
 * Keeps the set of edited labels; repeating a call changes nothing.
 */
#include "lib/unsaved_work.h"

namespace tessel {

void UnsavedWork::set_edited(const std::string& label, bool edited) {
  if (edited)
    edited_.insert(label);
  else
    edited_.erase(label);
}

}  // namespace tessel

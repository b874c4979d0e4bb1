#pragma once
// A value or a failure. Host failures travel as values, never as exceptions.
#include <string>
#include <utility>
#include <variant>

namespace tessel {

struct Failure {
  std::string message;
  // The system's errno when the system refused, so the page can say why in plain words;
  // 0 for failures of our own (bad arguments, malformed text).
  int code = 0;
};

template <class T>
class Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}
  Outcome(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const Failure& failure() const { return std::get<1>(state_); }
  const std::string& error() const { return failure().message; }
  int code() const { return failure().code; }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};
using Status = Outcome<Done>;

}  // namespace tessel

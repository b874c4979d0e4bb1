#pragma once
// A value or a failure. Host failures travel as values, never as exceptions.
#include <string>
#include <utility>
#include <variant>

#include "lib/error_kind.h"

namespace tessel {

struct Failure {
  // For logs and for the person where it says more than the kind (where a kept copy is, what
  // took a file's place); never compared: code decides by `kind`.
  std::string detail;
  // The system's errno when the system refused; 0 for failures of our own.
  int code = 0;
  // What went wrong, for the page to say in plain words; by default read from `code`.
  ErrorKind kind = kind_of_errno(code);
  // After a failed in-place save whose old content could not be put back: the copy of it.
  std::string backup = {};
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
  const std::string& error() const { return failure().detail; }
  int code() const { return failure().code; }
  ErrorKind kind() const { return failure().kind; }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};
using Status = Outcome<Done>;

}  // namespace tessel

// The command class of every public operation of the controller:
// StopContCommand, PlayContCommand ... Each carries its operation's arguments
// in the base's words, names itself, traces "Name: %08lx ..." and calls the
// Do method of the same name on theController.
#pragma once

#include <type_traits>
#include <utility>

#include "Controller.h"

template <auto Do>
class BoundContCommand;

template <class... A, int (Controller::*Do)(A...)>
class BoundContCommand<Do> : public ContCommand {
 public:
  static constexpr int kArgs = sizeof...(A);
  static_assert(kArgs <= kWords, "a command carries at most five arguments");

  explicit BoundContCommand(A... args) : ContCommand(0, 0, 0, 0, 0) {
    unsigned long const w[] = {ToWord<A>(args)..., 0};
    for (int i = 0; i < kArgs; i++) word[i] = w[i];
  }

  int Execute() override { return Call(std::index_sequence_for<A...>{}); }

 protected:
  // "Name:" and one " %08lx" per argument word.
  void TraceLine(char const* name) const;

 private:
  template <size_t... I>
  int Call(std::index_sequence<I...>) {
    return (theController->*Do)(FromWord<A>(word[I])...);
  }
};

void ContCommandTraceLine(char const* name, unsigned long const* words, int count);

template <class... A, int (Controller::*Do)(A...)>
void BoundContCommand<Do>::TraceLine(char const* name) const {
  // The tick runs 73 times a second: it is never traced.
  if constexpr (kArgs == 0) {
    // A plain comparison: member pointers are not constant expressions to
    // every compiler (GCC with the address sanitizer refuses them).
    if (Do == &Controller::DoTick) return;
  }
  ContCommandTraceLine(name, word, kArgs);
}

#define MORVU_DEFINE_COMMAND_CLASS(Op, Params, Args, How)                \
  class Op##ContCommand : public BoundContCommand<&Controller::Do##Op> { \
   public:                                                               \
    explicit Op##ContCommand Params : BoundContCommand Args {}           \
    char const* Name() const override { return #Op; }                    \
    void Trace() const override { TraceLine(#Op); }                      \
  };
MORVU_CONTROLLER_COMMANDS(MORVU_DEFINE_COMMAND_CLASS)
#undef MORVU_DEFINE_COMMAND_CLASS

// The catalogue as data, in the order of the list: each operation's name, its
// number of arguments, and a send of it with every argument 0.
struct ControllerOperation {
  char const* name;
  int args;
  int (*sendZero)(Controller*);
  // Its Do method is written out; the others refuse with a log line.
  bool built;
};
extern ControllerOperation const kControllerOperations[];
extern int const kControllerOperationCount;

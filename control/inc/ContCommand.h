// A request to the controller task: five argument words, a name, a trace
// line and the call of the controller method that carries it out. Commands
// live on the sender's stack; the controller task only borrows them.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class ContCommand {
 public:
  ContCommand(unsigned long w1, unsigned long w2, unsigned long w3, unsigned long w4,
              unsigned long w5)
      : word{w1, w2, w3, w4, w5} {}
  virtual ~ContCommand() = default;

  virtual char const* Name() const { return ""; }
  // One log line naming the command and its words; the base logs nothing.
  virtual void Trace() const {}
  virtual int Execute() = 0;

  unsigned long Word(int i) const { return i >= 0 && i < kWords ? word[i] : 0; }

  static constexpr int kWords = 5;

 protected:
  // An argument as its word: integers as their 32-bit two's complement, a
  // bool as 0 or 1, a pointer as the address (the caller's variable then
  // travels by reference).
  template <class T>
  static unsigned long ToWord(T value) {
    if constexpr (std::is_pointer_v<T>)
      return reinterpret_cast<uintptr_t>(value);
    else if constexpr (std::is_same_v<T, bool>)
      return value ? 1 : 0;
    else
      return static_cast<uint32_t>(value);
  }
  // And back, sign-extending signed integers from 32 bits.
  template <class T>
  static T FromWord(unsigned long w) {
    if constexpr (std::is_pointer_v<T>)
      return reinterpret_cast<T>(static_cast<uintptr_t>(w));
    else if constexpr (std::is_same_v<T, bool>)
      return w != 0;
    else if constexpr (std::is_signed_v<T>)
      return static_cast<T>(static_cast<int32_t>(static_cast<uint32_t>(w)));
    else
      return static_cast<T>(static_cast<uint32_t>(w));
  }

  unsigned long word[kWords];
};

// A step that callers above the controller run on its task, as its own
// commands run: the result is the step's.
class ContFunctionCommand : public ContCommand {
 public:
  ContFunctionCommand(char const* name, std::function<int()> step)
      : ContCommand(0, 0, 0, 0, 0), name(name), step(std::move(step)) {}
  char const* Name() const override { return name; }
  int Execute() override { return step ? step() : 0; }

 private:
  char const* name;
  std::function<int()> step;
};

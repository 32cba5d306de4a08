// A link of the dialog manager's filter chain: it maps a press to a code and
// the matching release to the same code. The base passes codes unchanged.
#pragma once

class ButtonFilter {
 public:
  virtual ~ButtonFilter() = default;
  virtual unsigned ButtonPress(unsigned code) { return code; }
  virtual unsigned ButtonRelease(unsigned code) { return code; }
};

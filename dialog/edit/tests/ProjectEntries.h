// The project list as the project screens' tests fill it: entries named as
// the 16-column name field leaves a name, and the current project.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialog/frame/Buttons.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace edittest {

template <class Base>
class ProjectEntries : public Base {
 protected:
  ProjectArray* List() const { return this->controller->System()->Projects(); }
  Project* Entry(int n) const { return List()->GetProject(n); }
  void Define(int n, char const* name) {
    Entry(n)->Name(Named(name).c_str());
    Entry(n)->Timestamp();
  }
  // The projects defined by number and name, and the one made current.
  void Listed(std::vector<std::pair<int, char const*>> const& projects, int current) {
    for (auto const& [n, name] : projects) Define(n, name);
    this->controller->Prefs()->CurProject(current);
  }
  // ENTER on a copy screen whose project no disk holds: it cannot be
  // checked, so the copy is refused and number n stays free.
  void CopyRefused(int n) {
    this->Enter();
    this->Screen("PROJ HAS ERRORS", "CAN'T COPY");
    this->Key(Buttons::ENTER);
    EXPECT_TRUE(this->OnMain());
    EXPECT_FALSE(Entry(n)->IsDefined());
    EXPECT_EQ(this->Commands("CopyProject"), 0);
  }
  static std::string Named(char const* name) {
    std::string s = name;
    s.resize(16, ' ');
    return s;
  }
};

}  // namespace edittest

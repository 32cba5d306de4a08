// The items of the front-panel menus: an action done in place, a dialog
// opened above the menu, a submenu, or a placeholder for a function that is
// not available.
#pragma once

#include <cstdint>

class Dialog;
class MenuList;

class MenuItem {
 public:
  explicit MenuItem(char const* name);
  virtual ~MenuItem();
  MenuItem(MenuItem const&) = delete;
  MenuItem& operator=(MenuItem const&) = delete;

  // Stores the pop levels for the item's dialog; the result is a dialog pop
  // count.
  int Accept(int popLevels);
  virtual int Accept() = 0;

  char const* Name() const { return name; }
  void Name(char const* text);
  int ActiveFlag() const { return active; }
  void ActiveFlag(int flag) { active = flag; }
  int PopLevels() const { return popLevels; }

 private:
  char* name;
  int32_t popLevels = 0;
  int32_t active = 1;
};

// Runs its action and closes the menus it was reached through.
class ImmediateMenuItem : public MenuItem {
 public:
  using MenuItem::MenuItem;
  int Accept() override;
  virtual void Action() = 0;
};

// Pushes its dialog above the menu, which stays below it.
class DialogMenuItem : public MenuItem {
 public:
  using MenuItem::MenuItem;
  int Accept() override;
  // Made with the item's pop levels.
  virtual Dialog* NewDialog() const = 0;
};

class MenuListMenuItem : public DialogMenuItem {
 public:
  MenuListMenuItem(char const* name, MenuList* list) : DialogMenuItem(name), list(list) {}
  // A submenu without an active item is not opened.
  int Accept() override;
  Dialog* NewDialog() const override;
  MenuList* List() const { return list; }

 private:
  MenuList* list;
};

class UnimplementedMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};

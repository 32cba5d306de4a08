// The intrusive doubly linked list of the request layer and of the file system server.
#include "remfold/usfs/List.h"

#include <cstdlib>

// Keeps caller-allocated records in a list through the links at their start. An empty list has
// both ends null, and the outer links of the end elements are null too; adding and removing
// preserve this. Searches run from the top, and the removing variants hand their result, possibly
// null, to list_remove. Apart from list_destroy_list, these calls relink elements and free
// nothing.
void list_init(list_head* list) { list->top = list->bottom = nullptr; }

void list_destroy_list(list_head* list) {
  list_element* e = list->top;
  while (e != nullptr) {
    // The link must be read before free releases the element holding it.
    list_element* next = e->next;
    free(e);
    e = next;
  }
  list_init(list);
}

void list_init_element(list_element* element) { element->prev = element->next = nullptr; }

void list_add_at_top(list_head* list, list_element* element) {
  // Both old links are overwritten, so the element must not be on another list.
  element->prev = nullptr;
  element->next = list->top;
  if (list->top != nullptr)
    list->top->prev = element;
  else
    list->bottom = element;
  list->top = element;
}

void list_add_at_bottom(list_head* list, list_element* element) {
  // list_add_at_top sets both ends of an empty list, so the code below can rely on a bottom
  // element.
  if (list->bottom == nullptr) {
    list_add_at_top(list, element);
    return;
  }
  element->next = nullptr;
  element->prev = list->bottom;
  list->bottom->next = element;
  list->bottom = element;
}

list_element* list_top(list_head* list) { return list->top; }
list_element* list_bottom(list_head* list) { return list->bottom; }
list_element* list_next(list_element* element) { return element->next; }
list_element* list_prev(list_element* element) { return element->prev; }

void list_remove(list_head* list, list_element* element) {
  if (element == nullptr || list->top == nullptr) return;
  // A null prev marks the top and a null next the bottom, so no search is needed. Removing the
  // sole element leaves both ends null.
  if (element->prev != nullptr)
    element->prev->next = element->next;
  else
    list->top = element->next;
  if (element->next != nullptr)
    element->next->prev = element->prev;
  else
    list->bottom = element->prev;
  list_init_element(element);
}

list_element* list_remove_top(list_head* list) {
  list_element* e = list->top;
  list_remove(list, e);
  return e;
}

list_element* list_remove_bottom(list_head* list) {
  list_element* e = list->bottom;
  list_remove(list, e);
  return e;
}

bool list_contains(list_head* list, list_element* element) {
  for (list_element* e = list->top; e != nullptr; e = e->next)
    if (e == element) return true;
  return false;
}

list_element* list_find(list_head* list, void* key, list_match_func match) {
  for (list_element* e = list->top; e != nullptr; e = e->next)
    if (match(e, key)) return e;
  return nullptr;
}

list_element* list_find_remove(list_head* list, void* key, list_match_func match) {
  list_element* e = list_find(list, key, match);
  list_remove(list, e);
  return e;
}

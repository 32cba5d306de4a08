// The intrusive doubly linked list of the request layer and of the file
// system server: every element record begins with the two links and is
// allocated by its user with malloc. The list itself takes no lock.
#pragma once

#include <cstddef>

struct list_element {
  list_element* prev;
  list_element* next;
};

struct list_head {
  list_element* top;
  list_element* bottom;
};

typedef bool (*list_match_func)(list_element* element, void* key);

void list_init(list_head* list);
// Frees every element with free and leaves the list empty.
void list_destroy_list(list_head* list);
void list_init_element(list_element* element);
void list_add_at_top(list_head* list, list_element* element);
void list_add_at_bottom(list_head* list, list_element* element);
list_element* list_top(list_head* list);
list_element* list_bottom(list_head* list);
list_element* list_next(list_element* element);
list_element* list_prev(list_element* element);
list_element* list_remove_top(list_head* list);
list_element* list_remove_bottom(list_head* list);
// The element must be in this list; a null element or an empty list is a no-op.
void list_remove(list_head* list, list_element* element);
bool list_contains(list_head* list, list_element* element);
list_element* list_find(list_head* list, void* key, list_match_func match);
list_element* list_find_remove(list_head* list, void* key, list_match_func match);

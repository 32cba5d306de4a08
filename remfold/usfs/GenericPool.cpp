// Free and used lists of items that begin with the list links.
#include "remfold/usfs/GenericPool.h"

// Tracks pool items by relinking them between a free list and a used list; nothing here allocates.
// Get calls move an item from free to used and put calls move it back, while the add and remove
// calls touch one list, for items entering or leaving the pool. Both lists must be initialised
// before any other call.
void generic_pool_init(generic_pool* pool) {
  list_init(&pool->free_list);
  list_init(&pool->used_list);
}

void generic_pool_destroy(generic_pool* pool) {
  // Used items are freed as well, so pointers still held by callers dangle afterwards.
  list_destroy_list(&pool->free_list);
  list_destroy_list(&pool->used_list);
}

void generic_pool_add_free(generic_pool* pool, list_element* item) {
  list_add_at_top(&pool->free_list, item);
}

void generic_pool_add_used(generic_pool* pool, list_element* item) {
  list_add_at_top(&pool->used_list, item);
}

void generic_pool_remove_free(generic_pool* pool, list_element* item) {
  list_remove(&pool->free_list, item);
}

void generic_pool_remove_used(generic_pool* pool, list_element* item) {
  list_remove(&pool->used_list, item);
}

list_element* generic_pool_get(generic_pool* pool) {
  list_element* item = list_remove_top(&pool->free_list);
  if (item != nullptr) list_add_at_top(&pool->used_list, item);
  return item;
}

// The first match from the top wins; without one, both lists stay unchanged and null comes back.
list_element* generic_pool_get_criteria(generic_pool* pool, void* key, list_match_func match) {
  list_element* item = list_find_remove(&pool->free_list, key, match);
  if (item != nullptr) list_add_at_top(&pool->used_list, item);
  return item;
}

void generic_pool_put(generic_pool* pool, list_element* item) {
  // The item must be on the used list, since list_remove trusts its links without looking it up.
  list_remove(&pool->used_list, item);
  list_add_at_top(&pool->free_list, item);
}

list_element* generic_pool_put_criteria(generic_pool* pool, void* key, list_match_func match) {
  list_element* item = list_find_remove(&pool->used_list, key, match);
  if (item != nullptr) list_add_at_top(&pool->free_list, item);
  return item;
}

bool generic_pool_has_used(generic_pool* pool) { return pool->used_list.top != nullptr; }
list_element* generic_pool_top_used(generic_pool* pool) { return pool->used_list.top; }
list_element* generic_pool_top_free(generic_pool* pool) { return pool->free_list.top; }

// Free and used lists of items that begin with the list links. The pool
// takes no lock: its user holds its shared semaphore around every call.
// The free list works as a stack.
#pragma once

#include "remfold/usfs/List.h"

struct generic_pool {
  list_head free_list;
  list_head used_list;
};

void generic_pool_init(generic_pool* pool);
// Frees every item of both lists.
void generic_pool_destroy(generic_pool* pool);
void generic_pool_add_free(generic_pool* pool, list_element* item);
void generic_pool_add_used(generic_pool* pool, list_element* item);
void generic_pool_remove_free(generic_pool* pool, list_element* item);
void generic_pool_remove_used(generic_pool* pool, list_element* item);
list_element* generic_pool_get(generic_pool* pool);
list_element* generic_pool_get_criteria(generic_pool* pool, void* key, list_match_func match);
void generic_pool_put(generic_pool* pool, list_element* item);
list_element* generic_pool_put_criteria(generic_pool* pool, void* key, list_match_func match);
bool generic_pool_has_used(generic_pool* pool);
list_element* generic_pool_top_used(generic_pool* pool);
list_element* generic_pool_top_free(generic_pool* pool);

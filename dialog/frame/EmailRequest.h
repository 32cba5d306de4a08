// An e-mail request to the maker as its chain of screens fills it: the
// system family's request screens and the debug logs' send both start one.
#pragma once

// A request travelling along the chain; kind 1 is a sales request.
struct EmailInfoType {
  int kind;
  char subject[64];
  char attachment[1024];
  char name[32];
  char phone[32];
  char company[64];
  char location[64];
  char bestCallTime[64];
  char dealer[64];
};

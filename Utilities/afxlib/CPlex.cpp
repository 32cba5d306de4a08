// Block allocator under the pointer list and the word map: a chain of raw blocks.
#include "CPlex.h"

#include <cstdio>
#include <cstdlib>

#include "AfxCheck.h"

static_assert(sizeof(CPlex) % alignof(void*) == 0, "elements follow the header aligned");

CPlex* CPlex::Create(CPlex*& head, unsigned int nMax, unsigned int cbElement) {
  if (!AFX_CHECK(nMax > 0 && cbElement > 0)) return nullptr;
  // Both factors are 32-bit, so the size cannot wrap in 64 bits.
  size_t const bytes = sizeof(CPlex) + static_cast<size_t>(nMax) * cbElement;
  CPlex* p = static_cast<CPlex*>(std::malloc(bytes));
  if (p == nullptr) {
    std::puts("CPlex::Create(): BOOF!");
    std::fflush(stdout);
    return nullptr;
  }
  p->nMax = nMax;
  p->nCur = 0;
  p->pNext = head;
  head = p;
  return p;
}

void CPlex::FreeDataChain() {
  CPlex* p = this;
  while (p != nullptr) {
    CPlex* next = p->pNext;
    std::free(p);
    p = next;
  }
}

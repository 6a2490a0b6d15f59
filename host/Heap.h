// The heap of a process that shows pages: their markup passes through it as texts of megabytes
// (read by the helpers, answered by the page) that live for one call. Blocks of that size come
// from the system and go back to it when freed, rather than staying in the heap for the life of
// the process.
#pragma once

#include <malloc.h>

namespace host {

inline void SetHeapForPages() { mallopt(M_MMAP_THRESHOLD, 256 * 1024); }

}  // namespace host

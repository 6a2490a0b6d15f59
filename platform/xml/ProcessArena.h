// libxml2's memory for a program that reads one page and ends. Internal to platform/xml.
#pragma once

namespace platform::xml::detail {

// From now on libxml2 cuts its blocks one after the other out of one region that is given back
// only at exit; a freed small block waits for the next block of its size, a freed large one is
// not reused. For the hundreds of thousands of small nodes of a large page that is quicker than
// the heap, and the region's pages are taken 2 MiB at a time in one call instead of one by one
// as they are first written. Only the calling thread cuts blocks from the region; other threads,
// blocks from before the switch and any once the region is used up keep the heap. Keeps the heap
// when the region cannot be reserved. Once per process; later calls do nothing.
void UseProcessArena();

} // namespace platform::xml::detail

#include "platform/xml/ProcessArena.h"

#include <libxml/xmlmemory.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace platform::xml::detail {

#ifndef _WIN32
namespace {

// Address space only: pages are taken as blocks reach them, in steps of 2 MiB.
constexpr std::size_t kReserve = std::size_t{16} << 30;
constexpr std::size_t kStep = std::size_t{2} << 20;
// Each block is a multiple of 8 bytes after a header of 8 that holds that size. Freed blocks
// of up to kSmall bytes wait in a list per size for the next block of their size.
constexpr std::size_t kUnit = 8;
constexpr std::size_t kHeader = 8;
constexpr std::size_t kSmall = 1024;

// Only the thread that switched the arena on cuts blocks from it, so it needs no lock; other
// threads keep the heap.
struct CArena {
    char* begin = nullptr;
    char* end = nullptr;
    char* next = nullptr;
    char* populated = nullptr;
    void* freed[kSmall / kUnit + 1] = {};
};

CArena g_arena;
thread_local bool t_owner = false;

bool InArena(const void* p) {
    return p >= static_cast<const void*>(g_arena.begin) && p < static_cast<const void*>(g_arena.end);
}

std::size_t& SizeOf(void* block) { return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader); }

// The pages up to the next block are taken 2 MiB at a time in one call rather than one by one
// as they are first written.
void Populate() {
#ifdef MADV_POPULATE_WRITE
    while (g_arena.next > g_arena.populated && g_arena.populated < g_arena.end) {
        madvise(g_arena.populated, kStep, MADV_POPULATE_WRITE);
        g_arena.populated += kStep;
    }
#endif
}

void* ArenaMalloc(std::size_t size) {
    const std::size_t rounded = size == 0 ? kUnit : (size + kUnit - 1) & ~(kUnit - 1);
    if (!t_owner || rounded < size || rounded > kReserve)
        return std::malloc(size);
    if (rounded <= kSmall) {
        void*& list = g_arena.freed[rounded / kUnit];
        if (void* block = list) {
            std::memcpy(&list, block, sizeof list);
            return block;
        }
    }
    if (rounded + kHeader > static_cast<std::size_t>(g_arena.end - g_arena.next))
        return std::malloc(size);
    void* block = g_arena.next + kHeader;
    g_arena.next += kHeader + rounded;
    Populate();
    SizeOf(block) = rounded;
    return block;
}

void ArenaFree(void* p) {
    if (!InArena(p)) {
        std::free(p);
        return;
    }
    const std::size_t size = SizeOf(p);
    if (!t_owner || size > kSmall)
        return;
    void*& list = g_arena.freed[size / kUnit];
    std::memcpy(p, &list, sizeof list);
    list = p;
}

void* ArenaRealloc(void* p, std::size_t size) {
    if (!p)
        return ArenaMalloc(size);
    if (!InArena(p))
        return std::realloc(p, size);
    const std::size_t old = SizeOf(p);
    if (size <= old)
        return p;
    // The last block grows where it stands.
    const std::size_t rounded = (size + kUnit - 1) & ~(kUnit - 1);
    if (t_owner && rounded > size && static_cast<char*>(p) + old == g_arena.next &&
        rounded - old <= static_cast<std::size_t>(g_arena.end - g_arena.next)) {
        g_arena.next += rounded - old;
        SizeOf(p) = rounded;
        Populate();
        return p;
    }
    void* moved = ArenaMalloc(size);
    if (moved) {
        std::memcpy(moved, p, old);
        ArenaFree(p);
    }
    return moved;
}

char* ArenaStrdup(const char* text) {
    if (!text)
        return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(ArenaMalloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

} // namespace
#endif

void UseProcessArena() {
#ifndef _WIN32
    static std::once_flag once;
    std::call_once(once, [] {
        void* region = mmap(nullptr, kReserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                            -1, 0);
        if (region == MAP_FAILED)
            return;
        g_arena.begin = g_arena.next = g_arena.populated = static_cast<char*>(region);
        g_arena.end = g_arena.begin + kReserve;
        t_owner = true;
        xmlMemSetup(ArenaFree, ArenaMalloc, ArenaRealloc, ArenaStrdup);
    });
#endif
}

} // namespace platform::xml::detail

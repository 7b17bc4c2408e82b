#pragma once

// The run-time heap that mods allocate from: the console memory between the end of the loaded
// mods and the end of the 512 MiB block. A constant-time segregated-fit allocator whose
// bookkeeping lives inside the heap and links fragments by 32-bit offsets from its start, so
// the records below are a layout in console memory (host byte order), not host objects.

#include <cstddef>
#include <cstdint>

#include "vantor/register_context.h"

namespace vantor {

inline constexpr std::size_t heap_bin_count = 32;
inline constexpr std::uint32_t heap_min_fragment = 32;

// At the heap's start; the first fragment follows at offset sizeof(HeapRecord).
struct HeapRecord {
    std::uint32_t bins[heap_bin_count];  // first free fragment of each bin, 0 = empty
    std::uint32_t nonempty_bin_mask;
    std::uint32_t capacity;  // bytes available for fragments
    std::uint32_t allocated;
    std::uint32_t peak_allocated;
    std::uint32_t peak_request_size;
    std::uint64_t oom_count;
};
static_assert(sizeof(HeapRecord) == 160);

// Header of every fragment; the block handed out begins right after it.
struct HeapFragment {
    std::uint32_t next;  // neighbours in address order, 0 = none
    std::uint32_t prev;
    std::uint32_t size;  // header included; a multiple of 32
    std::uint8_t used;
    // A free fragment keeps its bin's list links in the first bytes after the header.
    std::uint32_t next_free;
    std::uint32_t prev_free;
};
static_assert(offsetof(HeapFragment, next_free) == 16);

inline constexpr std::uint32_t heap_fragment_header = 16;

// Makes a heap of the region [base, base + size): false (and nothing done) when base is null or
// not 16-byte aligned or the region is too small for one fragment.
bool heap_init(void* base, std::size_t size);
// A block of at least `amount` bytes, 16-byte aligned, or null (for 0 bytes too).
void* heap_alloc(void* base, std::uint32_t amount);
// Gives a block back; null is ignored. The caller vouches that the block came from this heap.
void heap_free(void* base, void* block);

// Creates the mod heap from console address `start` to the end of console memory.
void init_heap(std::uint8_t* rdram, std::uint32_t start);
// Offset of the mod heap in console memory (0 before `init_heap`).
std::uint32_t heap_offset();

// Host-pointer forms for host code that serves mods.
void* heap_allocate(std::uint8_t* rdram, std::uint32_t amount);
// Null is ignored; a pointer that is not a live block of the mod heap is refused with a message.
void heap_release(std::uint8_t* rdram, void* block);

// The exports "vantor_alloc" (a0 = bytes; v0 = console address or 0) and "vantor_free" (a0 =
// console address; 0 is ignored).
void vantor_alloc(std::uint8_t* rdram, RegisterContext* ctx);
void vantor_free(std::uint8_t* rdram, RegisterContext* ctx);
void register_heap_exports();

}  // namespace vantor

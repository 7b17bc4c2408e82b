/*
 * Carves blocks out of one region whose bookkeeping lives inside it: a record at the start, then
 * fragments that tile the rest, each with a header before its block. Fragments are linked by
 * offsets from the base, in address order for merging and, while free, in one list per size bin
 * for finding. Allocation splits off what it does not need and freeing merges with free
 * neighbours, so two free fragments never lie side by side. The exports reach the single heap that
 * `init_heap` places; until that succeeds, allocations give null and releases are ignored.
 */
#include "vantor/heap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "vantor/exports.h"
#include "vantor/rdram.h"

namespace vantor {

namespace {

// The record occupies offset 0, so no fragment can start there and 0 can mean "none" in every link
// and bin head.
constexpr std::uint32_t first_fragment = sizeof(HeapRecord);
constexpr std::size_t min_region = first_fragment + heap_min_fragment;

HeapRecord& record_of(void* base) { return *static_cast<HeapRecord*>(base); }

HeapFragment& fragment_at(void* base, std::uint32_t offset) {
    return *reinterpret_cast<HeapFragment*>(static_cast<std::uint8_t*>(base) + offset);
}

// Bin i holds free fragments of 2^i * 32 up to 2^(i+1) * 32 - 1 bytes.
unsigned bin_of(std::uint32_t size) { return static_cast<unsigned>(std::bit_width(size / heap_min_fragment)) - 1; }

// Pushes the fragment at the head of its bin's list. The size must be final by now, because
// `unlink_free` works out the bin from it again.
void file_free(void* base, std::uint32_t offset) {
    HeapRecord& heap = record_of(base);
    HeapFragment& fragment = fragment_at(base, offset);
    const unsigned bin = bin_of(fragment.size);
    fragment.prev_free = 0;
    fragment.next_free = heap.bins[bin];
    if (heap.bins[bin] != 0) {
        fragment_at(base, heap.bins[bin]).prev_free = offset;
    }
    heap.bins[bin] = offset;
    heap.nonempty_bin_mask |= 1u << bin;
}

// Must run before the fragment's size changes: a grown fragment would be looked up in the wrong
// bin, and that bin's head and mask bit would be damaged.
void unlink_free(void* base, std::uint32_t offset) {
    HeapRecord& heap = record_of(base);
    const HeapFragment& fragment = fragment_at(base, offset);
    const unsigned bin = bin_of(fragment.size);
    if (fragment.prev_free != 0) {
        fragment_at(base, fragment.prev_free).next_free = fragment.next_free;
    } else {
        heap.bins[bin] = fragment.next_free;
    }
    if (fragment.next_free != 0) {
        fragment_at(base, fragment.next_free).prev_free = fragment.prev_free;
    }
    // `heap_alloc` takes the head of a bin whose bit is set without testing it for 0, so the bit
    // has to go with the last entry.
    if (heap.bins[bin] == 0) {
        heap.nonempty_bin_mask &= ~(1u << bin);
    }
}

// `from` absorbs the fragment that follows it in address order.
void absorb_next(void* base, std::uint32_t from) {
    HeapFragment& fragment = fragment_at(base, from);
    HeapFragment& next = fragment_at(base, fragment.next);
    fragment.size += next.size;
    fragment.next = next.next;
    if (next.next != 0) {
        fragment_at(base, next.next).prev = from;
    }
    // The swallowed header is now plain bytes inside a larger fragment; with size 0,
    // `is_live_block` refuses a stale pointer to its block.
    next.size = 0;
}

// The place is kept as an offset because each call brings its own `rdram` pointer.
struct HeapState {
    std::uint32_t offset = 0;
    bool ready = false;
};

HeapState heap_state;

std::uint8_t* heap_base(std::uint8_t* rdram) { return heap_state.ready ? rdram + heap_state.offset : nullptr; }

// Whether `block` is a block handed out by the heap at `base` and not yet given back. Pointers
// reach the host forms from mods, so a wrong one is refused instead of corrupting the heap.
bool is_live_block(void* base, const void* block) {
    const HeapRecord& heap = record_of(base);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // The range is tested before the header is read, so a stray pointer never causes a read
    // outside the heap.
    if (address < start + first_fragment + heap_fragment_header || address >= start + first_fragment + heap.capacity) {
        return false;
    }
    const auto offset = static_cast<std::uint32_t>(address - start - heap_fragment_header);
    // Fragment sizes are multiples of the minimum fragment, and offsets start at `first_fragment`,
    // so this test also relies on the record's size being such a multiple.
    if (offset % heap_min_fragment != 0) {
        return false;
    }
    const HeapFragment& fragment = fragment_at(base, offset);
    return fragment.used == 1 && fragment.size >= heap_min_fragment && fragment.size % heap_min_fragment == 0 &&
           fragment.size <= first_fragment + heap.capacity - offset;
}

}  // namespace

bool heap_init(void* base, std::size_t size) {
    // Fragments are linked by 32-bit offsets.
    if (base == nullptr || reinterpret_cast<std::uintptr_t>(base) % 16 != 0 || size < min_region || size > UINT32_MAX) {
        return false;
    }
    HeapRecord& heap = record_of(base);
    heap = HeapRecord{};
    // Rounded down to whole minimum fragments: 100 bytes after the record give a capacity of 96,
    // and the last 4 stay unused.
    heap.capacity = static_cast<std::uint32_t>((size - first_fragment) / heap_min_fragment * heap_min_fragment);

    HeapFragment& fragment = fragment_at(base, first_fragment);
    fragment = HeapFragment{};
    fragment.size = heap.capacity;
    file_free(base, first_fragment);
    return true;
}

void* heap_alloc(void* base, std::uint32_t amount) {
    HeapRecord& heap = record_of(base);
    // Recorded before any test, so requests that fail count towards the peak too.
    heap.peak_request_size = std::max(heap.peak_request_size, amount);
    if (amount == 0) {
        return nullptr;
    }

    std::uint32_t taken = 0;
    if (amount <= heap.capacity - heap_fragment_header) {
        // A power-of-two fragment: every fragment of its bin or above is large enough.
        const std::uint64_t wanted = std::bit_ceil(std::uint64_t{amount} + heap_fragment_header);
        const unsigned min_bin = static_cast<unsigned>(std::countr_zero(wanted / heap_min_fragment));
        // If amount and header come to 100 bytes, `wanted` is 128 and `min_bin` is 2, so bits 0
        // and 1 are masked off and the lowest bit left names the smallest bin that surely fits.
        // The bin count is tested first to keep the shift in range.
        const std::uint32_t usable = min_bin < heap_bin_count ? heap.nonempty_bin_mask & ~((1u << min_bin) - 1) : 0;
        if (usable != 0) {
            taken = heap.bins[std::countr_zero(usable)];
            unlink_free(base, taken);

            HeapFragment& fragment = fragment_at(base, taken);
            const auto size = static_cast<std::uint32_t>(wanted);
            // Both sizes are multiples of the minimum fragment, so the surplus is either 0 or
            // enough for a fragment of its own. The rest needs no merging, as the fragment after
            // it cannot be free.
            if (fragment.size - size >= heap_min_fragment) {
                const std::uint32_t rest_offset = taken + size;
                HeapFragment& rest = fragment_at(base, rest_offset);
                rest = HeapFragment{};
                rest.next = fragment.next;
                rest.prev = taken;
                rest.size = fragment.size - size;
                if (fragment.next != 0) {
                    fragment_at(base, fragment.next).prev = rest_offset;
                }
                fragment.next = rest_offset;
                fragment.size = size;
                file_free(base, rest_offset);
            }
            fragment.used = 1;
            heap.allocated += fragment.size;
            heap.peak_allocated = std::max(heap.peak_allocated, heap.allocated);
        }
    }
    if (taken == 0) {
        ++heap.oom_count;
        return nullptr;
    }
    return static_cast<std::uint8_t*>(base) + taken + heap_fragment_header;
}

// Does not check `block`; `heap_release` does that for pointers that come from outside.
void heap_free(void* base, void* block) {
    if (block == nullptr) {
        return;
    }
    HeapRecord& heap = record_of(base);
    const auto offset = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(block) -
                                                   static_cast<std::uint8_t*>(base) - heap_fragment_header);
    HeapFragment& fragment = fragment_at(base, offset);
    fragment.used = 0;
    heap.allocated -= fragment.size;

    const std::uint32_t prev = fragment.prev != 0 && fragment_at(base, fragment.prev).used == 0 ? fragment.prev : 0;
    const std::uint32_t next = fragment.next != 0 && fragment_at(base, fragment.next).used == 0 ? fragment.next : 0;
    // The following fragment goes first, so that the preceding one then absorbs the joined size.
    // With 64 free before, 32 freed and 128 free after, the sizes go 32 to 160, then 64 to 224,
    // filed once in bin 2.
    if (next != 0) {
        unlink_free(base, next);
        absorb_next(base, offset);
    }
    if (prev != 0) {
        // The preceding fragment is still filed under its old size, so it leaves its bin before it
        // grows.
        unlink_free(base, prev);
        absorb_next(base, prev);
        file_free(base, prev);
    } else {
        file_free(base, offset);
    }
}

void init_heap(std::uint8_t* rdram, std::uint32_t start) {
    // Cleared first, so a failed placement leaves no heap in use rather than the former one.
    heap_state = HeapState{};
    // Rounded up to 16 in 64 bits, since a start close to the top of the 32-bit range would
    // otherwise wrap to a low address and pass the upper bound.
    const std::uint64_t aligned = (std::uint64_t{start} + 15) & ~std::uint64_t{15};
    if (start < kseg0_base || aligned > kseg0_base + rdram_committed_size) {
        std::fprintf(stderr, "Cannot place the vantor heap at 0x%08X: outside console memory\n", start);
        return;
    }
    const auto offset = static_cast<std::uint32_t>(aligned - kseg0_base);
    const auto size = static_cast<std::uint32_t>(rdram_committed_size - offset);
    std::printf("Initializing vantor heap at offset 0x%08X with size 0x%08X\n", offset, size);
    if (!heap_init(rdram + offset, size)) {
        std::fprintf(stderr, "The vantor heap has too little room (0x%08X bytes); mods get no memory from it\n", size);
        return;
    }
    heap_state = HeapState{offset, true};
}

// Also 0 while no heap is placed.
std::uint32_t heap_offset() { return heap_state.offset; }

void* heap_allocate(std::uint8_t* rdram, std::uint32_t amount) {
    std::uint8_t* base = heap_base(rdram);
    return base != nullptr ? heap_alloc(base, amount) : nullptr;
}

void heap_release(std::uint8_t* rdram, void* block) {
    if (block == nullptr) {
        return;
    }
    std::uint8_t* base = heap_base(rdram);
    if (base == nullptr || !is_live_block(base, block)) {
        std::fprintf(stderr, "Ignoring release of %p: not a live block of the vantor heap\n", block);
        return;
    }
    heap_free(base, block);
}

void vantor_alloc(std::uint8_t* rdram, RegisterContext* ctx) {
    const auto* block = static_cast<std::uint8_t*>(heap_allocate(rdram, static_cast<std::uint32_t>(ctx->r4)));
    ctx->r2 = 0;
    if (block != nullptr) {
        // Goes through a signed 32-bit value so that a wider register receives the address
        // sign-extended, the form MIPS uses for 32-bit addresses.
        ctx->r2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(block - rdram) + kseg0_base);
    }
}

void vantor_free(std::uint8_t* rdram, RegisterContext* ctx) {
    const auto address = static_cast<std::uint32_t>(ctx->r4);
    if (address == 0) {
        return;
    }
    // Only shows that the address lies in console memory; `heap_release` then decides whether it
    // is a live block.
    std::uint8_t* block = checked_host_address(rdram, address, 1);
    if (block == nullptr) {
        std::fprintf(stderr, "Ignoring vantor_free of 0x%08X: outside console memory\n", address);
        return;
    }
    heap_release(rdram, block);
}

void register_heap_exports() {
    register_base_export("vantor_alloc", vantor_alloc);
    register_base_export("vantor_free", vantor_free);
}

}  // namespace vantor

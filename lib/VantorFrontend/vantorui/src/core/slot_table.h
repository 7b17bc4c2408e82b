#pragma once

// The table behind context and resource ids: pages of 4096 slots that never move while the table
// lives, so a value's address stays valid for the life of its slot. A freed id waits in a queue
// and is reused only once more than 64 wait, oldest first, with its generation raised by one, so
// a stale id is unlikely to name a new entry soon. Generations are 10 bits in the slot and in the
// id alike and wrap in both, so a slot stays usable however often it is freed.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantorui::detail {

inline constexpr std::uint32_t slots_per_page = 4096;
inline constexpr std::uint32_t max_pages = 256;  // 2^20 slots: the index field
inline constexpr std::uint32_t index_mask = 0x000FFFFFu;
inline constexpr std::uint32_t generation_shift = 20;
inline constexpr std::uint32_t generation_mask = 0x3FFu;
inline constexpr std::size_t reuse_after_freed = 64;

constexpr std::uint32_t index_of(std::uint32_t id) { return id & index_mask; }
constexpr std::uint32_t generation_of(std::uint32_t id) { return (id >> generation_shift) & generation_mask; }
constexpr std::uint32_t make_id(std::uint32_t index, std::uint32_t generation, std::uint32_t flags) {
    return index | ((generation & generation_mask) << generation_shift) | flags;
}

template <typename T>
class SlotTable {
public:
    SlotTable() = default;
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;

    // Reserves a slot and constructs its value in place; the id carries `flags` (bit 30). None
    // when all 2^20 slots are in use.
    template <typename... Args>
    std::optional<std::uint32_t> reserve(std::uint32_t flags, Args&&... args) {
        std::uint32_t index = 0;
        if (free_ids_.size() > reuse_after_freed || (full() && !free_ids_.empty())) {
            index = index_of(free_ids_.front());
            free_ids_.pop_front();
        } else if (full()) {
            return std::nullopt;
        } else {
            if (pages_.empty() || pages_.back().used == slots_per_page) {
                pages_.push_back(Page{});
            }
            Page& page = pages_.back();
            index = static_cast<std::uint32_t>(pages_.size() - 1) * slots_per_page + page.used;
            page.descriptors[page.used] = {1, false};
            ++page.used;
            if (!any_handed_out_ || index > highest_index_) {
                highest_index_ = index;
                any_handed_out_ = true;
            }
        }
        Descriptor& descriptor = descriptor_at(index);
        descriptor.free = false;
        value_at(index).emplace(std::forward<Args>(args)...);
        ++live_;
        return make_id(index, descriptor.generation, flags);
    }

    // The live value of an id; null when the id names no live entry.
    T* find(std::uint32_t id) {
        const std::uint32_t index = index_of(id);
        if (!any_handed_out_ || index > highest_index_) {
            return nullptr;
        }
        const Descriptor& descriptor = descriptor_at(index);
        if (descriptor.free || descriptor.generation != generation_of(id)) {
            return nullptr;
        }
        return &*value_at(index);
    }

    // Frees the slot of a live id and hands its value back. The id must be live.
    T release(std::uint32_t id) {
        const std::uint32_t index = index_of(id);
        Descriptor& descriptor = descriptor_at(index);
        std::optional<T>& slot = value_at(index);
        T value = std::move(*slot);
        slot.reset();
        descriptor.generation = static_cast<std::uint16_t>((descriptor.generation + 1) & generation_mask);
        descriptor.free = true;
        --live_;
        free_ids_.push_back(make_id(index, descriptor.generation, 0));
        return value;
    }

    std::size_t live_count() const { return live_; }

    // The ids of the live entries, in index order (`flags` chosen by the caller per value).
    template <typename Flags>
    std::vector<std::uint32_t> live_ids(Flags&& flags_of) {
        std::vector<std::uint32_t> ids;
        ids.reserve(live_);
        for (std::uint32_t p = 0; p < pages_.size(); ++p) {
            Page& page = pages_[p];
            for (std::uint32_t s = 0; s < page.used; ++s) {
                if (!page.descriptors[s].free) {
                    ids.push_back(
                        make_id(p * slots_per_page + s, page.descriptors[s].generation, flags_of(*page.values[s])));
                }
            }
        }
        return ids;
    }

    // Visits the live values in index order.
    template <typename Visit>
    void for_each_live(Visit&& visit) {
        for (Page& page : pages_) {
            for (std::uint32_t s = 0; s < page.used; ++s) {
                if (!page.descriptors[s].free) {
                    visit(*page.values[s]);
                }
            }
        }
    }

    // Destroys every value and frees every page.
    void clear() {
        pages_.clear();
        free_ids_.clear();
        live_ = 0;
        highest_index_ = 0;
        any_handed_out_ = false;
    }

private:
    struct Descriptor {
        std::uint16_t generation = 1;
        bool free = false;
    };
    struct Page {
        std::unique_ptr<std::optional<T>[]> values = std::make_unique<std::optional<T>[]>(slots_per_page);
        std::unique_ptr<Descriptor[]> descriptors = std::make_unique<Descriptor[]>(slots_per_page);
        std::uint32_t used = 0;
    };

    bool full() const { return pages_.size() == max_pages && pages_.back().used == slots_per_page; }
    Descriptor& descriptor_at(std::uint32_t index) {
        return pages_[index / slots_per_page].descriptors[index % slots_per_page];
    }
    std::optional<T>& value_at(std::uint32_t index) {
        return pages_[index / slots_per_page].values[index % slots_per_page];
    }

    // A vector of page records: the records move as it grows, the slot arrays they own do not.
    std::vector<Page> pages_;
    std::deque<std::uint32_t> free_ids_;
    std::size_t live_ = 0;
    std::uint32_t highest_index_ = 0;
    bool any_handed_out_ = false;
};

}  // namespace vantorui::detail

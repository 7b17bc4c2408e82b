/*
 * Builds a plain wheel in the game's own display-list format, as input for tests that have to
 * recognise or replace one. Vertices are written first, two rings of n, then the commands are
 * collected in a vector and written in one go. The triangles refer to vertices by slot, so ring
 * order and triangle order must stay matched.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "testsupport/rdram.h"

// A wheel as the game draws one: an n-sided prism about the x axis, its sides and inner cap in
// one group and the outer cap (on the `outer` x side) in a group of its own, after a pipe sync
// and one render-mode command.
struct WheelPrism {
    int sides = 12;
    int radius = 20;
    int half_width = 5;
    // Only the sign counts: above 0 the outer cap is on +x, else on -x.
    int outer = 1;
    // Adds one command before the vertex load, which moves everything after it by 8 bytes.
    bool with_matrix = false;
};

inline constexpr std::uint32_t prism_first_w0 = 0xE7000000;

inline void write_words(testsupport::Rdram& rdram, std::uint32_t at, const std::vector<std::uint32_t>& words) {
    for (const std::uint32_t word : words) {
        rdram.write_u32(at, word);
        at += 4;
    }
}

inline void write_wheel_prism(testsupport::Rdram& rdram, std::uint32_t list, std::uint32_t vertices,
                              const WheelPrism& prism) {
    const int n = prism.sides;
    for (int face = 0; face < 2; ++face) {
        for (int k = 0; k < n; ++k) {
            const double angle = 2.0 * std::numbers::pi * k / n;
            const std::uint32_t at = vertices + 16 * static_cast<std::uint32_t>(face * n + k);
            // A negative x wraps to its 16-bit two's complement form, -5 to 0xFFFB. Only the three
            // coordinates are written; the other 10 bytes of each vertex stay as they were.
            rdram.write_u16(at, static_cast<std::uint16_t>(face == 0 ? -prism.half_width : prism.half_width));
            rdram.write_u16(at + 2, static_cast<std::uint16_t>(std::lround(prism.radius * std::cos(angle))));
            rdram.write_u16(at + 4, static_cast<std::uint16_t>(std::lround(prism.radius * std::sin(angle))));
        }
    }
    // Slots 0..n-1 on x = -w, n..2n-1 on x = +w.
    const int outer_base = prism.outer > 0 ? n : 0;
    // The bases are 0 and n, so this gives whichever the outer cap did not take.
    const int inner_base = n - outer_base;
    std::vector<std::array<int, 3>> sides, outer_cap;
    for (int k = 0; k < n; ++k) {
        // The last side closes the ring: with n = 12, k = 11 joins slots 11 and 23 to 0 and 12.
        const int next = (k + 1) % n;
        sides.push_back({k, next, n + next});
        sides.push_back({k, n + next, n + k});
    }
    // A fan from the first slot of the ring makes n - 2 triangles for each cap.
    for (int k = 1; k + 1 < n; ++k) {
        sides.push_back({inner_base, inner_base + k, inner_base + k + 1});
        outer_cap.push_back({outer_base, outer_base + k, outer_base + k + 1});
    }
    const auto word = [](const std::array<int, 3>& t) {
        // Slots are stored doubled, one per byte: {0, 1, 13} becomes 0x00021A.
        return static_cast<std::uint32_t>(t[0] * 2 << 16 | t[1] * 2 << 8 | t[2] * 2);
    };
    const auto triangles = [&](std::vector<std::uint32_t>& out, const std::vector<std::array<int, 3>>& list) {
        std::size_t k = 0;
        // Triangles go out in pairs, and an odd one left over gets the single command. With 12
        // sides the first group has 24 + 10 = 34, so 17 pairs.
        for (; k + 1 < list.size(); k += 2) {
            out.insert(out.end(), {0xB1000000 | word(list[k]), word(list[k + 1])});
        }
        if (k < list.size()) {
            out.insert(out.end(), {0xBF000000, word(list[k])});
        }
    };
    const auto count = static_cast<std::uint32_t>(2 * n);
    std::vector<std::uint32_t> words{prism_first_w0, 0, 0xB7000000, 0x00020000};
    if (prism.with_matrix) {
        words.insert(words.end(), {0x01000040, 0x00340000});
    }
    // For 12 sides, 24 vertices and 384 bytes give 0x0400617F. The address goes in as the caller
    // passed it.
    words.insert(words.end(), {0x04000000 | count << 10 | (16 * count - 1), vertices});
    triangles(words, sides);
    words.insert(words.end(), {0xFA000000, 0x808080FF});
    triangles(words, outer_cap);
    words.insert(words.end(), {0xB8000000, 0});
    write_words(rdram, list, words);
}

#pragma once

// A rectangle in the RDP's 10.2 fixed point (quarter pixels): upper-left inclusive, lower-right
// exclusive. The null rectangle is the neutral start of a union.

#include <cstdint>

namespace Zorv {

struct FixedRect {
    static constexpr int32_t nullMin = 2147483647;
    static constexpr int32_t nullMax = -2147483647 - 1;

    int32_t ulx = nullMin;
    int32_t uly = nullMin;
    int32_t lrx = nullMax;
    int32_t lry = nullMax;

    constexpr FixedRect() = default;
    constexpr FixedRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) : ulx(ulx), uly(uly), lrx(lrx), lry(lry) {}

    constexpr FixedRect& reset() { return *this = FixedRect(); }

    // Null: inverted. Empty: covers no pixel. A rectangle of zero width is empty but not null.
    constexpr bool isNull() const { return ulx > lrx || uly > lry; }
    constexpr bool isEmpty() const { return ulx >= lrx || uly >= lry; }

    // The bounding rectangle of both, whatever either is.
    constexpr void merge(const FixedRect& other) {
        ulx = other.ulx < ulx ? other.ulx : ulx;
        uly = other.uly < uly ? other.uly : uly;
        lrx = other.lrx > lrx ? other.lrx : lrx;
        lry = other.lry > lry ? other.lry : lry;
    }

    // Null when either is null; otherwise the overlap, itself null or empty when there is none.
    constexpr FixedRect intersection(const FixedRect& other) const {
        if (isNull() || other.isNull()) return {};
        return {ulx > other.ulx ? ulx : other.ulx, uly > other.uly ? uly : other.uly, lrx < other.lrx ? lrx : other.lrx,
                lry < other.lry ? lry : other.lry};
    }

    // Both edges inclusive; x and y in quarter pixels.
    constexpr bool containsPoint(int32_t x, int32_t y) const {
        return !isNull() && ulx <= x && x <= lrx && uly <= y && y <= lry;
    }

    constexpr bool contains(const FixedRect& other) const {
        return other.ulx >= ulx && other.uly >= uly && other.lrx <= lrx && other.lry <= lry;
    }

    // Edges in whole pixels, rounded down, or up with `ceil`.
    constexpr int32_t left(bool ceil) const { return toPixels(ulx, ceil); }
    constexpr int32_t top(bool ceil) const { return toPixels(uly, ceil); }
    constexpr int32_t right(bool ceil) const { return toPixels(lrx, ceil); }
    constexpr int32_t bottom(bool ceil) const { return toPixels(lry, ceil); }
    constexpr int32_t width(bool ceilLeft, bool ceilRight) const { return right(ceilRight) - left(ceilLeft); }
    constexpr int32_t height(bool ceilTop, bool ceilBottom) const { return bottom(ceilBottom) - top(ceilTop); }

    // Grown to whole pixels (down for the upper-left edges, up for the lower-right ones), then
    // scaled and rounded outwards.
    FixedRect scaled(float sx, float sy) const;

    friend constexpr bool operator==(const FixedRect&, const FixedRect&) = default;

private:
    // In 64 bits so that rounding up the null rectangle's edges cannot overflow.
    static constexpr int32_t toPixels(int32_t edge, bool ceil) {
        return static_cast<int32_t>((int64_t{edge} + (ceil ? 3 : 0)) >> 2);
    }
};

}  // namespace Zorv

/*
 * Reads, compares and prints a style value held as a unit tag plus a variant. The typed getters
 * test which alternative the variant holds, not the unit, and give a fallback, an empty string or
 * null on a mismatch, so a read of the wrong type does not throw. Equality and printing look at
 * the unit first.
 */
#include "vantordoc/property.h"

#include <cstdio>

namespace vantordoc {

float Property::number_value(float fallback) const {
    // The unit is not consulted, so a plain number, a px length and a percentage all come back as
    // the bare float; callers that care must check the unit themselves.
    if (const float* value = std::get_if<float>(&value_)) return *value;
    return fallback;
}

int Property::keyword_value(int fallback) const {
    if (const int* value = std::get_if<int>(&value_)) return *value;
    return fallback;
}

Colour Property::colour_value(Colour fallback) const {
    if (const Colour* value = std::get_if<Colour>(&value_)) return *value;
    return fallback;
}

const std::string& Property::string_value() const {
    // A static gives the returned reference something to bind to that outlives the call; a local
    // string would dangle.
    static const std::string empty;
    if (const std::string* value = std::get_if<std::string>(&value_)) return *value;
    return empty;
}

const Transform* Property::transform_value() const {
    if (const TransformPtr* value = std::get_if<TransformPtr>(&value_)) return value->get();
    return nullptr;
}

bool operator==(const Property& a, const Property& b) {
    if (a.unit_ != b.unit_) return false;
    // Transforms are held through a pointer, so comparing the variants would compare addresses.
    // Two separately built transforms with equal contents must compare equal, and two nulls do as
    // well.
    if (a.unit_ == Unit::Transform) {
        const Transform* x = a.transform_value();
        const Transform* y = b.transform_value();
        if (x == y) return true;
        return x && y && *x == *y;
    }
    return a.value_ == b.value_;
}

namespace {

std::string number_text(float value) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 0.1f gives 0.1, 2.0f gives 2 and
    // 1234567 gives 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

std::string length_text(const Length& length) {
    switch (length.unit) {
        case Unit::Px:
            return number_text(length.value) + "px";
        case Unit::Dp:
            return number_text(length.value) + "dp";
        case Unit::Percent:
            return number_text(length.value) + "%";
        default:
            return number_text(length.value);
    }
}

}  // namespace

std::string Property::to_string() const {
    switch (unit_) {
        case Unit::Unknown:
            return "<unknown>";
        case Unit::Keyword:
            return "keyword " + std::to_string(keyword_value());
        case Unit::Number:
            return number_text(number_value());
        case Unit::Px:
            return number_text(number_value()) + "px";
        case Unit::Dp:
            return number_text(number_value()) + "dp";
        case Unit::Percent:
            return number_text(number_value()) + "%";
        case Unit::Colour: {
            const Colour c = colour_value();
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
            return buffer;
        }
        case Unit::String:
            return "\"" + string_value() + "\"";
        case Unit::Transform: {
            const Transform* transform = transform_value();
            // A null transform prints as none, while one with an empty list of primitives skips
            // the loop and prints as an empty string.
            if (!transform) return "none";
            std::string text;
            for (const TransformPrimitive& primitive : transform->primitives) {
                if (!text.empty()) text += ' ';
                if (const auto* t = std::get_if<Translate2D>(&primitive)) {
                    text += "translate(" + length_text(t->x) + ", " + length_text(t->y) + ")";
                } else if (const auto* s = std::get_if<Scale2D>(&primitive)) {
                    text += "scale(" + number_text(s->x) + ", " + number_text(s->y) + ")";
                } else if (const auto* r = std::get_if<Rotate2D>(&primitive)) {
                    text += "rotate(" + number_text(r->degrees) + "deg)";
                }
            }
            return text;
        }
    }
    return {};
}

}  // namespace vantordoc

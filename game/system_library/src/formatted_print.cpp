// The game's sprintf: a0 destination, a1 format, values from a2 on (a3, then the stack words).
// Conversions follow the console's C library: int and long are 32-bit, "ll" takes a 64-bit value
// from an even argument slot pair (high word first), as do doubles; v0 = characters written.

#include <cstdio>
#include <string>
#include <string_view>

#include "game/call.h"
#include "game/system_library.h"

namespace {

class ArgumentReader {
public:
    ArgumentReader(const std::uint8_t* rdram, const vantor::RegisterContext* ctx) : rdram_(rdram), ctx_(ctx) {}

    std::uint32_t word() { return game::argument(rdram_, ctx_, next_++); }
    std::uint64_t doubleword() {
        next_ = (next_ + 1) & ~1u;
        const std::uint64_t high = word();
        return (high << 32) | word();
    }

private:
    const std::uint8_t* rdram_;
    const vantor::RegisterContext* ctx_;
    unsigned next_ = 2;
};

// Text written to console memory one byte at a time, terminated at the end.
class TextWriter {
public:
    TextWriter(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    void put(char c) { vantor::write_u8(rdram_, address_ + count_++, static_cast<std::uint8_t>(c)); }
    void put(const std::string& text) {
        for (const char c : text) {
            put(c);
        }
    }
    std::uint32_t finish() {
        vantor::write_u8(rdram_, address_ + count_, 0);
        return count_;
    }

private:
    std::uint8_t* rdram_;
    std::uint32_t address_;
    std::uint32_t count_ = 0;
};

// The conversion is appended rather than concatenated: std::string's operator+ is a template that
// each game library would emit a copy of, and GCC 12 leaves patch records of the copies the linker
// drops (the members of std::string come from the standard library instead).
template <typename Value>
std::string format_one(const std::string& spec, std::string_view conversion, Value value) {
    std::string full = spec;
    full.append(conversion);
    const int length = std::snprintf(nullptr, 0, full.c_str(), value);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, full.c_str(), value);
    return out;
}

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Formats text into a game buffer (object names, screen texts, times).
GAME_FUNCTION(game_sprintf) {
    TextWriter out{rdram, game::argument(rdram, ctx, 0)};
    std::uint32_t format = game::argument(rdram, ctx, 1);
    ArgumentReader args{rdram, ctx};
    auto next_char = [&] { return static_cast<char>(vantor::read_u8(rdram, format++)); };

    for (char c = next_char(); c != '\0'; c = next_char()) {
        if (c != '%') {
            out.put(c);
            continue;
        }
        // Rebuild the conversion for the host's printf with 32-bit and 64-bit values made explicit.
        std::string spec = "%";
        for (c = next_char(); is_flag(c); c = next_char()) {
            spec += c;
        }
        auto read_count = [&] {
            if (c == '*') {
                spec += std::to_string(static_cast<std::int32_t>(args.word()));
                c = next_char();
                return;
            }
            for (; is_digit(c); c = next_char()) {
                spec += c;
            }
        };
        read_count();
        if (c == '.') {
            spec += c;
            c = next_char();
            read_count();
        }
        int longs = 0;
        for (; c == 'l' || c == 'h' || c == 'L'; c = next_char()) {
            longs += (c == 'l' || c == 'L') ? 1 : 0;
        }
        const bool wide = longs >= 2;
        switch (c) {
            case 'd':
            case 'i':
                out.put(wide ? format_one(spec, "lld", static_cast<long long>(args.doubleword()))
                             : format_one(spec, "d", static_cast<std::int32_t>(args.word())));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                const char wide_conversion[] = {'l', 'l', c};
                out.put(wide ? format_one(spec, std::string_view(wide_conversion, 3),
                                          static_cast<unsigned long long>(args.doubleword()))
                             : format_one(spec, std::string_view(&c, 1), static_cast<unsigned>(args.word())));
                break;
            }
            case 'p':
                out.put(format_one(spec, "x", static_cast<unsigned>(args.word())));
                break;
            case 'c':
                out.put(format_one(spec, "c", static_cast<int>(static_cast<std::uint8_t>(args.word()))));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                out.put(format_one(spec, std::string_view(&c, 1), std::bit_cast<double>(args.doubleword())));
                break;
            case 's': {
                std::uint32_t text = args.word();
                std::string value;
                for (char t; (t = static_cast<char>(vantor::read_u8(rdram, text))) != '\0'; ++text) {
                    value += t;
                }
                out.put(format_one(spec, "s", value.c_str()));
                break;
            }
            case '%':
                out.put('%');
                break;
            case '\0':
                // A format ending in '%' prints nothing more.
                --format;
                break;
            default:
                // Unknown conversions (and "%n", which would write through a game pointer) print as written.
                out.put(spec);
                out.put(c);
                break;
        }
    }
    ctx->r2 = out.finish();
}

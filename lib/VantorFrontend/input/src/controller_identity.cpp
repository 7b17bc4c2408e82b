/*
 * Builds the identity of a controller from its serial and four numbers, and from that a hash and a
 * text key. get_controller_guid reads the values from SDL and repairs the serial's text before
 * make_controller_guid fills the record, so a serial from SDL is valid UTF-8 by the time it
 * reaches a key. The hash covers the four numbers but not the serial, so two devices that differ
 * only in serial share a hash and still get different keys.
 */
#include "vantorinput/controller_identity.h"

#include <SDL.h>
#include <xxhash.h>

#include <array>
#include <string_view>

namespace vantorinput {

namespace {

// Writes the low byte first whatever the host's byte order, so the hash is the same everywhere:
// 0x12345678 becomes 78 56 34 12.
void put_le32(unsigned char* out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it does not start with one.
std::size_t valid_sequence_length(std::string_view text) {
    // The text must not be empty; the caller's loop sees to that.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length;
    char32_t code;
    char32_t minimum;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects what the bit patterns alone let through: C0 80 decodes to 0, below the two-byte
    // minimum, ED A0 80 to the surrogate D800 and F4 90 80 80 to 110000, past the last code point.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = valid_sequence_length(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte rather than the whole claimed length keeps valid text after a
            // bad lead byte; a cut-off E2 82 at the end gives two replacement characters.
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

}  // namespace

uint64_t hash_controller_identity(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16) {
    std::array<unsigned char, 16> bytes;
    put_le32(&bytes[0], vendor);
    put_le32(&bytes[4], product);
    put_le32(&bytes[8], version);
    put_le32(&bytes[12], crc16);
    return XXH3_64bits(bytes.data(), bytes.size());
}

ControllerGuid make_controller_guid(std::string serial, uint32_t vendor, uint32_t product, uint32_t version,
                                    uint32_t crc16) {
    return ControllerGuid{
        .hash = hash_controller_identity(vendor, product, version, crc16),
        .serial = std::move(serial),
        .vendor = vendor,
        .product = product,
        .version = version,
        .crc16 = crc16,
    };
}

ControllerGuid get_controller_guid(SDL_GameController* controller) {
    SDL_Joystick* joystick = controller != nullptr ? SDL_GameControllerGetJoystick(controller) : nullptr;
    if (joystick == nullptr) {
        return {};
    }
    const char* serial = SDL_JoystickGetSerial(joystick);
    Uint16 vendor = 0;
    Uint16 product = 0;
    Uint16 version = 0;
    Uint16 crc16 = 0;
    SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUID(joystick), &vendor, &product, &version, &crc16);
    return make_controller_guid(serial != nullptr ? replace_invalid_utf8(serial) : std::string(), vendor, product,
                                version, crc16);
}

std::string make_controller_profile_key(const ControllerGuid& guid) {
    // The numbers are written in decimal. With empty serials, devices whose four numbers match
    // share one key.
    return "SERIAL_" + guid.serial + "_VID_" + std::to_string(guid.vendor) + "_PID_" + std::to_string(guid.product) +
           "_VERSION_" + std::to_string(guid.version) + "_CRC16_" + std::to_string(guid.crc16);
}

}  // namespace vantorinput

#pragma once

// Controller identities: the numbers SDL reports for a controller, and the hash that tells
// controller models apart. The serial takes no part in the hash, so two pads of one model are
// one controller for profile linking.

#include <cstdint>
#include <string>

typedef struct _SDL_GameController SDL_GameController;

namespace vantorinput {

struct ControllerGuid {
    uint64_t hash = 0;  // 0: no identity
    std::string serial;
    uint32_t vendor = 0;
    uint32_t product = 0;
    uint32_t version = 0;
    uint32_t crc16 = 0;

    friend bool operator==(const ControllerGuid&, const ControllerGuid&) = default;
};

// XXH3-64 of vendor, product, version and crc16, each as a 32-bit little-endian value.
uint64_t hash_controller_identity(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16);

// An identity with its hash computed from the four numbers, as for a connected controller.
ControllerGuid make_controller_guid(std::string serial, uint32_t vendor, uint32_t product, uint32_t version,
                                    uint32_t crc16);

// The all-zero identity for a null controller or one without a joystick. A serial that is not
// valid UTF-8 has its bad bytes replaced by U+FFFD, so that it can be saved and keyed.
ControllerGuid get_controller_guid(SDL_GameController* controller);

// "SERIAL_<serial>_VID_<vendor>_PID_<product>_VERSION_<version>_CRC16_<crc16>".
std::string make_controller_profile_key(const ControllerGuid& guid);

}  // namespace vantorinput

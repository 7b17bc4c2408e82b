/*
 * Each test attaches one virtual SDL controller and opens it, and the tests then work from the
 * guid read off that handle. One test rebuilds the guid from its parts and checks the profile key
 * made from it. The other passes the guid to a fresh store and checks that linking gives the pad a
 * profile that can be found by that same key.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vantorinput/controller_identity.h"
#include "vantorinput/input_store.h"

#include "testsupport/environment.h"

namespace vantorinput {
namespace {

// A virtual SDL game controller, as a real pad would appear after hot-plug.
class VirtualPadTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::set_environment("SDL_VIDEODRIVER", "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();

        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 1356;
        desc.product_id = 2508;
        desc.name = name;
        device_index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_index, 0) << SDL_GetError();
        controller = SDL_GameControllerOpen(device_index);
        ASSERT_NE(controller, nullptr) << SDL_GetError();
    }

    // Googletest runs this even when an assertion in SetUp failed, so each step checks that its
    // resource exists. The controller is closed before its device is detached.
    void TearDown() override {
        if (controller != nullptr) {
            SDL_GameControllerClose(controller);
        }
        if (device_index >= 0) {
            SDL_JoystickDetachVirtual(device_index);
        }
        SDL_Quit();
    }

    static constexpr const char* name = "Probe Pad";
    int device_index = -1;
    SDL_GameController* controller = nullptr;
};

TEST_F(VirtualPadTest, a_pad_is_identified_by_its_reported_numbers_and_name_crc) {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    const uint32_t version = SDL_JoystickGetProductVersion(joystick);
    // The CRC starts from 0 and covers the name's bytes without the terminating zero.
    const uint32_t crc16 = SDL_crc16(0, name, std::strlen(name));

    const ControllerGuid guid = get_controller_guid(controller);
    EXPECT_EQ(guid, make_controller_guid("", 1356, 2508, version, crc16));
    EXPECT_NE(guid.hash, 0u);
    EXPECT_EQ(make_controller_profile_key(guid),
              "SERIAL__VID_1356_PID_2508_VERSION_" + std::to_string(version) + "_CRC16_" + std::to_string(crc16));
}

TEST_F(VirtualPadTest, a_connected_pad_is_linked_to_its_own_profile) {
    DefaultMappings defaults;
    InputStore store(defaults);
    const ControllerGuid guid = get_controller_guid(controller);
    EXPECT_EQ(store.get_controller_profile_index(guid), no_profile);

    store.link_connected_controller(guid, false);
    const int32_t index = store.get_controller_profile_index(guid);
    EXPECT_EQ(index, store.find_input_profile(make_controller_profile_key(guid)));
    // Needed beside the equality above, which would also hold if both lookups returned no_profile.
    EXPECT_NE(index, no_profile);
}

}  // namespace
}  // namespace vantorinput

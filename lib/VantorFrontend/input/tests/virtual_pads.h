#pragma once

// SDL virtual game controllers that the event pump sees being plugged in, and a fixture that
// leaves the input mapping's process-wide state as it found it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "vantorinput/binding_scan.h"
#include "vantorinput/console_input.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"
#include "vantorinput/sdl_events.h"

#include "testsupport/environment.h"

namespace vantorinput::testing_pads {

class VirtualPad {
public:
    // `rumble_result` is what the pad's motor reports for each request.
    // A pad of another model needs another product id: models are remembered for the process.
    explicit VirtualPad(int rumble_result = 0, uint16_t product_id = 2508)
        : rumble_result_(rumble_result), product_id_(product_id) {
        attach();
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // The device index SDL gave the pad when it was attached.
    int device_index() const { return device_index_; }
    int32_t instance_id() const { return SDL_JoystickGetDeviceInstanceID(device_index_); }

    void set_axis(SDL_GameControllerAxis axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(joystick(), axis, value);
        SDL_JoystickUpdate();
    }
    void set_button(SDL_GameControllerButton button, bool pressed) {
        SDL_JoystickSetVirtualButton(joystick(), button, pressed ? 1 : 0);
        SDL_JoystickUpdate();
    }

    int rumble_calls() const { return rumble_calls_; }
    const std::vector<uint16_t>& high_frequency_requests() const { return high_frequency_; }

    void detach() {
        if (joystick_ != nullptr) {
            SDL_JoystickClose(joystick_);
            joystick_ = nullptr;
        }
        if (attached_) {
            SDL_JoystickDetachVirtual(device_index_of_instance());
            attached_ = false;
        }
    }

private:
    void attach() {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 1356;
        desc.product_id = product_id_;
        desc.name = "Probe Pad";
        desc.userdata = this;
        desc.Rumble = [](void* userdata, Uint16, Uint16 high) -> int {
            auto* pad = static_cast<VirtualPad*>(userdata);
            ++pad->rumble_calls_;
            pad->high_frequency_.push_back(high);
            return pad->rumble_result_;
        };
        device_index_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_index_, 0) << SDL_GetError();
        instance_id_ = SDL_JoystickGetDeviceInstanceID(device_index_);
        attached_ = true;
    }

    SDL_Joystick* joystick() {
        if (joystick_ == nullptr) {
            joystick_ = SDL_JoystickOpen(device_index_of_instance());
        }
        return joystick_;
    }

    // Device indices shift as other pads come and go; the instance id does not.
    int device_index_of_instance() const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_id_) {
                return i;
            }
        }
        return -1;
    }

    int rumble_result_;
    uint16_t product_id_;
    int device_index_ = -1;
    int32_t instance_id_ = -1;
    bool attached_ = false;
    SDL_Joystick* joystick_ = nullptr;
    int rumble_calls_ = 0;
    std::vector<uint16_t> high_frequency_;
};

// Keyboard and mouse state that tests set, since SDL's own cannot be.
struct FakeHostInput {
    static inline std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    static inline uint32_t modifiers = 0;
    static inline uint32_t mouse_buttons = 0;

    static HostInputSource source() {
        return {[](int* count) -> const uint8_t* {
                    *count = static_cast<int>(keys.size());
                    return keys.data();
                },
                [] { return modifiers; }, [] { return mouse_buttons; }};
    }
    static void reset() {
        keys = {};
        modifiers = 0;
        mouse_buttons = 0;
    }
};

// SDL with the dummy video driver, the built-in profiles at their defaults, single-player mode,
// and on the way out every pad removed through the event pump and the player lists emptied.
class InputMappingTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::set_environment("SDL_VIDEODRIVER", "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        set_frontend_hooks({});
        FakeHostInput::reset();
        set_host_input_source(FakeHostInput::source());
        input_store().add_builtin_profiles();
        reset_profile_bindings(get_sp_controller_profile_index(), InputDevice::Controller);
        reset_profile_bindings(get_sp_keyboard_profile_index(), InputDevice::Keyboard);
        set_single_player_mode(true);
    }

    void TearDown() override {
        set_frontend_hooks({});  // tests' hooks capture their locals
        pads.clear();
        handle_events();
        cancel_scanning_input();
        clear_scan_finished();
        start_player_assignment();
        commit_player_assignment();
        handle_sdl_event(user_event());  // closes the assignment that the commit ended
        set_host_input_source(sdl_host_input_source());
        SDL_Quit();
    }

    // Attaches a pad and lets the event pump open it.
    VirtualPad& plug_in(int rumble_result = 0, uint16_t product_id = 2508) {
        pads.push_back(std::make_unique<VirtualPad>(rumble_result, product_id));
        handle_events();
        return *pads.back();
    }

    static SDL_Event user_event() {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        return event;
    }
    static SDL_Event key_down(SDL_Scancode key, uint16_t modifiers = 0, bool repeat = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = key;
        event.key.keysym.mod = modifiers;
        event.key.repeat = repeat ? 1 : 0;
        return event;
    }
    static SDL_Event axis_motion(int32_t instance_id, SDL_GameControllerAxis axis, int16_t value) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = instance_id;
        event.caxis.axis = static_cast<uint8_t>(axis);
        event.caxis.value = value;
        return event;
    }
    static SDL_Event button_down(int32_t instance_id, int button) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERBUTTONDOWN;
        event.cbutton.which = instance_id;
        event.cbutton.button = static_cast<uint8_t>(button);
        return event;
    }

    std::vector<std::unique_ptr<VirtualPad>> pads;
};

}  // namespace vantorinput::testing_pads

// The boot-time prompts and notices about the controllers and the controller pak, in address
// order. Each is one picture object (id 0x10) that carries its message, with a sprite per choice
// for the prompts; the first pad answers, and the flow step that opened it reads the answer.

#include "front_end.h"
#include "game/graphics.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

// A prompt's picture object and its choice (0 the first).
class Prompt : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    Field<std::int16_t> choice() const { return field<std::int16_t>(0x120); }
};

// Answers: accepted (or a wait message is up), the error prompt's third option, and declined,
// acknowledged or left.
constexpr std::int8_t answer_accept = 9;
constexpr std::int8_t answer_third_option = 10;
constexpr std::int8_t answer_leave = -9;

// The pictures' sprites and their messages' animations.
constexpr std::uint32_t check_picture_801C9A50 = 0x801C9A50;
constexpr std::uint32_t warning_picture_801C9A8C = 0x801C9A8C;
constexpr std::uint32_t error_picture_801C9AA0 = 0x801C9AA0;
constexpr std::uint32_t no_controller_picture_801C9AF0 = 0x801C9AF0;
enum Message : std::uint16_t {
    check_question = 246,
    check_wait = 249,
    space_warning = 250,
    error_question = 251,
    no_controller = 254,
    note_warning = 255,
    error_wait = 256,
    error_confirmation = 257,
    pak_notice = 258,
};
constexpr double check_wait_y = 112.0;

constexpr std::uint32_t prompt_id = 0x10;
constexpr std::uint32_t first_child_id = 0x11;
constexpr std::uint32_t last_prompt_id = 0x1F;

std::uint16_t pressed(const std::uint8_t* rdram) { return pad_pressed_u16_800F1410[0].get(rdram); }

void answer(std::uint8_t* rdram, std::int8_t value) { screen_result_s8_800E8835.set(rdram, value); }

void kill_choices(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::queue_object_kill_range, first_child_id, last_prompt_id);
}

// The prompt answers and goes.
void leave_with(std::uint8_t* rdram, std::int8_t value) {
    answer(rdram, value);
    self<GameObject>(rdram).set_callback(address::kill_current_object);
}

// A notice acknowledged: the boot goes on, and every object of the prompts goes.
void acknowledge(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::queue_object_kill_range, prompt_id, last_prompt_id);
    leave_with(rdram, answer_leave);
}

void open_picture(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t descriptor, Message message,
                  std::uint32_t next) {
    start_sprite(rdram, ctx, descriptor, message, next);
}

// Left takes the first choice, right the second.
void choose_between_two(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Prompt& prompt) {
    const std::uint16_t buttons = pressed(rdram);
    if ((buttons & pad_left) != 0 && prompt.choice().get() != 0) {
        prompt.choice().set(0);
        play_menu_sound(rdram, ctx, MenuSound::move);
    } else if ((buttons & pad_right) != 0 && prompt.choice().get() == 0) {
        prompt.choice().set(1);
        play_menu_sound(rdram, ctx, MenuSound::move);
    }
}

constexpr Member two_choices[] = {{address::init_prompt_choice_left, 0x11}, {address::init_prompt_choice_right, 0x12}};
constexpr Member three_options[] = {
    {address::init_prompt_option_first, 0x11},
    {address::init_prompt_option_second, 0x12},
    {address::init_prompt_option_third, 0x13},
};

// A choice's sprite: its picture, and the step that lights it while its choice is made.
struct ChoiceSprite {
    std::uint32_t descriptor;
    std::uint16_t animation;
    std::uint32_t step;
};
constexpr ChoiceSprite choice_left{0x801C9A64, 247, address::step_prompt_choice_left};
constexpr ChoiceSprite choice_right{0x801C9A78, 248, address::step_prompt_choice_right};
constexpr ChoiceSprite option_first{0x801C9AB4, 252, address::step_prompt_option_first};
constexpr ChoiceSprite option_second{0x801C9AC8, 253, address::step_prompt_option_second};
constexpr ChoiceSprite option_third{0x801C9ADC, 259, address::step_prompt_option_third};

ScreenSprite init_choice(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ChoiceSprite& spec) {
    return start_sprite(rdram, ctx, spec.descriptor, spec.animation, spec.step);
}

// Lit at full brightness while its choice is the prompt's, dimmed otherwise.
void step_choice(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool (*lit)(std::int16_t choice)) {
    const auto sprite = self(rdram);
    sprite.set_brightness(lit(parent_of<Prompt>(sprite).choice().get()) ? 255 : 96);
    animate_and_draw(rdram, ctx);
}

// The pak warnings: the fade of what ran before is cut off, and any of A, B or START leaves.
void open_warning(std::uint8_t* rdram, vantor::RegisterContext* ctx, Message message) {
    fade_state_s16_8015FC0C.set(rdram, fade_idle);
    open_picture(rdram, ctx, warning_picture_801C9A8C, message, address::arm_pak_warning);
}

}  // namespace

// The pak check's two-choice question.
GAME_FUNCTION(open_pak_check_prompt) {
    open_picture(rdram, ctx, check_picture_801C9A50, check_question, address::choose_pak_check_prompt);
    create_members(rdram, ctx, two_choices);
    self<Prompt>(rdram).choice().set(0);
}

// The pak check's answer: the first choice declines; the second accepts and waits with a message.
GAME_FUNCTION(choose_pak_check_prompt) {
    const auto prompt = self<Prompt>(rdram);
    choose_between_two(rdram, ctx, prompt);
    if ((pressed(rdram) & pad_a) != 0) {
        if (prompt.choice().get() != 0) {
            answer(rdram, answer_accept);
            prompt.set_callback(address::show_pak_check_wait_message);
        } else {
            leave_with(rdram, answer_leave);
        }
        kill_choices(rdram, ctx);
    }
    animate_and_draw(rdram, ctx);
}

// The same picture shows the wait message, lower down.
GAME_FUNCTION(show_pak_check_wait_message) {
    const auto prompt = self<Prompt>(rdram);
    prompt.set_y(check_wait_y);
    prompt.start_animation(check_wait);
    prompt.set_callback(address::wait_pak_check_message);
    call(rdram, ctx, wait_pak_check_message);
}

// B leaves the wait message.
GAME_FUNCTION(wait_pak_check_message) {
    if ((pressed(rdram) & pad_b) != 0) {
        leave_with(rdram, answer_leave);
    }
    animate_and_draw(rdram, ctx);
}

// The first of two choices.
GAME_FUNCTION(init_prompt_choice_left) { init_choice(rdram, ctx, choice_left); }

// Draws the first choice.
GAME_FUNCTION(step_prompt_choice_left) {
    step_choice(rdram, ctx, [](std::int16_t choice) { return choice == 0; });
}

// The second of two choices.
GAME_FUNCTION(init_prompt_choice_right) { init_choice(rdram, ctx, choice_right); }

// Draws the second choice.
GAME_FUNCTION(step_prompt_choice_right) {
    step_choice(rdram, ctx, [](std::int16_t choice) { return choice != 0; });
}

// The pak has too little free space for the game's note.
GAME_FUNCTION(open_pak_space_warning) { open_warning(rdram, ctx, space_warning); }

// The pak's note table is full.
GAME_FUNCTION(open_pak_note_warning) { open_warning(rdram, ctx, note_warning); }

// A warning's choice is set so that it can only be acknowledged.
GAME_FUNCTION(arm_pak_warning) {
    (void)ctx;
    const auto prompt = self<Prompt>(rdram);
    prompt.choice().set(1);
    prompt.set_callback(address::wait_pak_warning);
}

// A, B or START acknowledges the warning.
GAME_FUNCTION(wait_pak_warning) {
    if ((pressed(rdram) & (pad_a | pad_b | pad_start)) != 0) {
        // Only the acknowledgement is offered here, so the answer is the one that lets the boot go
        // on, whatever the choice halfword holds.
        acknowledge(rdram, ctx);
    }
    animate_and_draw(rdram, ctx);
}

// The pak error's three options: wait and retry, repair (after a confirmation), go on without.
GAME_FUNCTION(open_pak_error_prompt) {
    open_picture(rdram, ctx, error_picture_801C9AA0, error_question, address::choose_pak_error_prompt);
    create_members(rdram, ctx, three_options);
    self<Prompt>(rdram).choice().set(0);
}

// Moves over the three options; A takes one.
GAME_FUNCTION(choose_pak_error_prompt) {
    const auto prompt = self<Prompt>(rdram);
    call(rdram, ctx, address::play_menu_sound_for_input_first_pad, prompt.choice().address(), 2u);
    if ((pressed(rdram) & pad_a) != 0) {
        switch (prompt.choice().get()) {
            case 0:
                answer(rdram, answer_accept);
                prompt.set_callback(address::show_pak_error_wait_message);
                break;
            case 1:
                prompt.set_callback(address::open_pak_error_confirm);
                break;
            case 2:
                leave_with(rdram, answer_third_option);
                break;
            default:
                break;
        }
        kill_choices(rdram, ctx);
    }
    animate_and_draw(rdram, ctx);
}

// The same picture shows the error's wait message.
GAME_FUNCTION(show_pak_error_wait_message) {
    const auto prompt = self<Prompt>(rdram);
    prompt.start_animation(error_wait);
    prompt.set_callback(address::wait_pak_error_message);
    animate_and_draw(rdram, ctx);
}

// B leaves the error's wait message.
GAME_FUNCTION(wait_pak_error_message) {
    if ((pressed(rdram) & pad_b) != 0) {
        leave_with(rdram, answer_leave);
    }
    animate_and_draw(rdram, ctx);
}

// The repair's confirmation, with two choices.
GAME_FUNCTION(open_pak_error_confirm) {
    const auto prompt = self<Prompt>(rdram);
    prompt.start_animation(error_confirmation);
    create_members(rdram, ctx, two_choices);
    prompt.choice().set(0);
    prompt.set_callback(address::choose_pak_error_confirm);
    animate_and_draw(rdram, ctx);
}

// The first choice repairs; the second returns to the three options.
GAME_FUNCTION(choose_pak_error_confirm) {
    const auto prompt = self<Prompt>(rdram);
    choose_between_two(rdram, ctx, prompt);
    if ((pressed(rdram) & pad_a) != 0) {
        if (prompt.choice().get() == 0) {
            leave_with(rdram, answer_leave);
        } else {
            prompt.set_callback(address::open_pak_error_prompt);
        }
        kill_choices(rdram, ctx);
    }
    animate_and_draw(rdram, ctx);
}

// The first of three options.
GAME_FUNCTION(init_prompt_option_first) { init_choice(rdram, ctx, option_first); }

// Draws the first option.
GAME_FUNCTION(step_prompt_option_first) {
    step_choice(rdram, ctx, [](std::int16_t choice) { return choice == 0; });
}

// The second of three options (further left in the third language, whose text is longer).
GAME_FUNCTION(init_prompt_option_second) {
    const ScreenSprite sprite = init_choice(rdram, ctx, option_second);
    if (language_u16_80093790.get(rdram) == 2) {
        sprite.set_x(sprite.x() - 15.0);
    }
}

// Draws the second option.
GAME_FUNCTION(step_prompt_option_second) {
    step_choice(rdram, ctx, [](std::int16_t choice) { return choice == 1; });
}

// The third of three options.
GAME_FUNCTION(init_prompt_option_third) { init_choice(rdram, ctx, option_third); }

// Draws the third option.
GAME_FUNCTION(step_prompt_option_third) {
    step_choice(rdram, ctx, [](std::int16_t choice) { return choice == 2; });
}

// The notice after a pak repair.
GAME_FUNCTION(open_pak_notice) {
    open_picture(rdram, ctx, error_picture_801C9AA0, pak_notice, address::wait_pak_notice);
}

// A or START acknowledges the notice.
GAME_FUNCTION(wait_pak_notice) {
    if ((pressed(rdram) & (pad_a | pad_start)) != 0) {
        acknowledge(rdram, ctx);
    }
    animate_and_draw(rdram, ctx);
}

// No controller is connected: the notice stays for good.
GAME_FUNCTION(open_no_controller_notice) {
    open_picture(rdram, ctx, no_controller_picture_801C9AF0, no_controller, address::step_no_controller_notice);
}

// Draws the no-controller notice.
GAME_FUNCTION(step_no_controller_notice) { animate_and_draw(rdram, ctx); }

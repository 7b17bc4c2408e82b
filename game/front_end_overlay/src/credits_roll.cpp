// The credits roll, in address order: seven pages, each a picture that fades in, stays and fades
// out under its list of credit entries, to music 5. START skips to the last page; there, once it
// has stood a while, START fades the last picture out with the music and ends the roll.

#include "front_end.h"
#include "game/boot.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

// The roll's root object: its wait, the page shown, the page object's signal that a page has
// gone, the alpha of the page's texts, the end level (also kept in its brightness byte) and the
// page table with the current page's record.
class CreditsRoll : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    Field<std::int16_t> page() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> page_done() const { return field<std::int16_t>(0x122); }
    Field<std::int16_t> text_alpha() const { return field<std::int16_t>(0x124); }
    Field<std::int16_t> end_level() const { return field<std::int16_t>(0x126); }
    Field<std::uint32_t> page_table() const { return field<std::uint32_t>(0x128); }
    Field<std::uint32_t> current_page() const { return field<std::uint32_t>(0x12C); }
    void set_end_level(std::int16_t level) const {
        end_level().set(level);
        set_brightness(static_cast<std::uint8_t>(level));
    }
};

// A page of the table: its flags (the texts follow the picture while it fades in, or out), its
// entry list, and its picture's animation and sprite descriptor.
class CreditPage : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 32;
    static constexpr std::uint16_t texts_fade_in = 0x100;
    static constexpr std::uint16_t texts_fade_out = 0x2;
    std::uint16_t flags() const { return get<std::uint16_t>(0); }
    std::uint32_t first_entry() const { return get<std::uint32_t>(4); }
    std::uint16_t animation() const { return get<std::uint16_t>(8); }
    std::uint32_t descriptor() const { return address() + 12; }
};

// An entry of a page's list (the list ends at a height of 0): where its text stands, its palette
// and font, and its text in each of the three languages.
class CreditEntry : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 80;
    std::int16_t x() const { return get<std::int16_t>(0); }
    std::int16_t height() const { return get<std::int16_t>(2); }
    std::uint16_t palette() const { return get<std::uint16_t>(4); }
    std::uint16_t font() const { return get<std::uint16_t>(6); }
    std::uint32_t text(std::uint32_t language) const { return address() + 8 + 24 * language; }
};

constexpr std::uint32_t page_table_word_801C9A44 = 0x801C9A44;
constexpr std::uint32_t root_descriptor_801C9A30 = 0x801C9A30;
constexpr std::uint32_t credits_music = 5;
constexpr std::int16_t last_page = 6;
constexpr std::int16_t skip_to_page = 5;
constexpr std::int8_t roll_done = -8;

// Waits, in units of the frame time (166 a retrace).
constexpr std::int32_t intro_wait = 14400;
constexpr std::int32_t last_page_wait = 40800;
constexpr std::int32_t hold_wait = 14000;
constexpr std::int32_t gap_wait = 12000;

// Counts the object's wait down by the frame's time; true once it has run out.
bool wait_ran_out(const std::uint8_t* rdram, const GameObject& object) {
    object.set_wait(object.wait() - frame_time_s16_800DB24A.get(rdram));
    return object.wait() <= 0;
}

bool start_pressed(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    return call(rdram, ctx, address::pads_pressing_start) != 0;
}

// The page object: a picture whose brightness fades, under the root's current page.
class PagePicture : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    CreditsRoll root() const { return parent_of<CreditsRoll>(*this); }
};

CreditPage current_page(const CreditsRoll& root) { return {root.rdram(), root.current_page().get()}; }

void draw_entries(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CreditsRoll& root) {
    call(rdram, ctx, draw_credit_entries, static_cast<std::uint32_t>(root.text_alpha().get()),
         current_page(root).first_entry());
}

// The end of a page object's step: the entries over the picture.
void draw_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CreditsRoll& root) {
    draw_entries(rdram, ctx, root);
    animate_and_draw(rdram, ctx);
}

}  // namespace

// Starts the roll: music 5 after a short black wait.
GAME_FUNCTION(start_credits_roll) {
    const auto root = self<CreditsRoll>(rdram);
    root.set_wait(intro_wait);
    root.page_table().set(load<std::uint32_t>(rdram, page_table_word_801C9A44));
    call(rdram, ctx, address::load_music, credits_music);
    call(rdram, ctx, address::stop_all_sound_effects);
    call(rdram, ctx, address::start_music, 1u);
    root.set_callback(address::wait_credits_intro);
}

// The black wait before the first page.
GAME_FUNCTION(wait_credits_intro) {
    (void)ctx;
    const auto root = self<CreditsRoll>(rdram);
    if (wait_ran_out(rdram, root)) {
        root.set_callback(address::start_credits_pages);
    }
}

// The first page, and its page object.
GAME_FUNCTION(start_credits_pages) {
    const auto root = self<CreditsRoll>(rdram);
    root.page().set(0);
    root.page_done().set(0);
    root.text_alpha().set(0);
    root.end_level().set(0);
    root.current_page().set(root.page_table().get());
    create_child(rdram, ctx, address::init_credits_page_picture, 0x4100);
    root.set_callback(address::watch_credits_skip);
}

// The next page once the page object has let the last one go; the last page stands longer.
GAME_FUNCTION(advance_credits_page) {
    (void)ctx;
    const auto root = self<CreditsRoll>(rdram);
    const auto page = static_cast<std::int16_t>(root.page().get() + 1);
    root.page().set(page);
    root.page_done().set(0);
    root.current_page().set(root.page_table().get() + CreditPage::size * static_cast<std::uint32_t>(page));
    if (page == last_page) {
        root.set_wait(last_page_wait);
        root.set_callback(address::wait_credits_last_page);
    } else {
        root.set_callback(address::watch_credits_skip);
    }
}

// START makes the last page the next one.
GAME_FUNCTION(watch_credits_skip) {
    const auto root = self<CreditsRoll>(rdram);
    if (start_pressed(rdram, ctx)) {
        root.page().set(skip_to_page);
    }
    if (root.page_done().get() != 0) {
        root.set_callback(address::advance_credits_page);
    }
}

// The last page stands before START can end the roll; the root's own sprite (never drawn) keeps
// the end level in its brightness.
GAME_FUNCTION(wait_credits_last_page) {
    const auto root = self<CreditsRoll>(rdram);
    if (!wait_ran_out(rdram, root)) {
        return;
    }
    call(rdram, ctx, address::init_sprite_object, root_descriptor_801C9A30);
    root.set_brightness(0);
    root.start_animation(0);
    root.set_callback(address::wait_credits_end_start);
}

// START ends the roll.
GAME_FUNCTION(wait_credits_end_start) {
    const auto root = self<CreditsRoll>(rdram);
    if (start_pressed(rdram, ctx)) {
        root.set_end_level(50);
        root.set_callback(address::fade_out_credits_music);
    }
}

// The last picture and the music fade together; then the sound stops and the flow goes on.
GAME_FUNCTION(fade_out_credits_music) {
    const auto root = self<CreditsRoll>(rdram);
    const std::uint8_t level = root.brightness();
    if (level > 5) {
        root.set_end_level(static_cast<std::int16_t>(level - 5));
        call(rdram, ctx, address::set_music_volume, std::uint32_t{root.brightness()});
        return;
    }
    root.set_end_level(0);
    call(rdram, ctx, address::stop_all_sound_effects);
    call(rdram, ctx, address::stop_music);
    screen_result_s8_800E8835.set(rdram, roll_done);
    root.set_callback(address::idle_credits_step);
}

// The ended roll waits for the flow to remove it.
GAME_FUNCTION(idle_credits_step) {
    (void)rdram;
    (void)ctx;
}

// Between pages: the entries stay until the root has moved on to the next page.
GAME_FUNCTION(wait_credits_next_page) {
    const auto picture = self<PagePicture>(rdram);
    const CreditsRoll root = picture.root();
    draw_entries(rdram, ctx, root);
    if (root.page_done().get() == 0) {
        picture.set_callback(address::init_credits_page_picture);
    }
}

// The page's picture, dark, with the entries over it.
GAME_FUNCTION(init_credits_page_picture) {
    const auto picture = self<PagePicture>(rdram);
    const CreditsRoll root = picture.root();
    const CreditPage page = current_page(root);
    call(rdram, ctx, address::init_sprite_object, page.descriptor());
    picture.set_brightness(0);
    picture.start_animation(page.animation());
    draw_entries(rdram, ctx, root);
    picture.set_callback(address::fade_in_credits_page);
}

// The picture brightens by 2 a frame to full, then stands.
GAME_FUNCTION(fade_in_credits_page) {
    const auto picture = self<PagePicture>(rdram);
    const CreditsRoll root = picture.root();
    const std::uint8_t brightness = picture.brightness();
    if (brightness <= 252) {
        picture.set_brightness(static_cast<std::uint8_t>(brightness + 2));
    } else {
        picture.set_brightness(255);
        picture.set_wait(hold_wait);
        picture.set_callback(address::hold_credits_page);
    }
    if ((current_page(root).flags() & CreditPage::texts_fade_in) != 0) {
        root.text_alpha().set(picture.brightness());
    }
    draw_page(rdram, ctx, root);
}

// The page stands a while; the last page until the roll's end has begun.
GAME_FUNCTION(hold_credits_page) {
    const auto picture = self<PagePicture>(rdram);
    const CreditsRoll root = picture.root();
    const bool ran_out = wait_ran_out(rdram, picture);
    if (root.page().get() == last_page ? root.end_level().get() != 0 : ran_out) {
        picture.set_callback(address::fade_out_credits_page);
    }
    draw_page(rdram, ctx, root);
}

// The picture darkens by 5 a frame (the last one with the roll's end level), then a gap follows
// (the last one's object ends).
GAME_FUNCTION(fade_out_credits_page) {
    const auto picture = self<PagePicture>(rdram);
    const CreditsRoll root = picture.root();
    const bool last = root.page().get() == last_page;
    std::int32_t brightness = last ? root.end_level().get() : picture.brightness() - 5;
    if (brightness > 0) {
        picture.set_brightness(static_cast<std::uint8_t>(brightness));
    } else {
        brightness = 0;
        picture.set_brightness(0);
        picture.set_wait(gap_wait);
        picture.set_callback(last ? address::kill_current_object : address::wait_credits_page_gap);
    }
    if ((current_page(root).flags() & CreditPage::texts_fade_out) != 0) {
        root.text_alpha().set(static_cast<std::int16_t>(brightness));
    }
    draw_page(rdram, ctx, root);
}

// The dark gap after a page; then the root moves on.
GAME_FUNCTION(wait_credits_page_gap) {
    const auto picture = self<PagePicture>(rdram);
    const CreditsRoll root = picture.root();
    if (wait_ran_out(rdram, picture)) {
        root.page_done().set(1);
        picture.set_callback(address::wait_credits_next_page);
    }
    draw_page(rdram, ctx, root);
}

// Draws an entry list (a1) in the current language with an alpha (a0); nothing at alpha 0.
GAME_FUNCTION(draw_credit_entries) {
    const auto [alpha, first] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const auto shade = static_cast<std::uint16_t>(alpha);
    const std::uint32_t language = language_u16_80093790.get(rdram);
    for (CreditEntry entry{rdram, first}; shade != 0 && entry.height() != 0;
         entry = CreditEntry{rdram, entry.address() + CreditEntry::size}) {
        queue_shaded_element(rdram, ctx, entry.text(language), entry.x() + 16, 224 - entry.height(), entry.font(),
                             entry.palette(), shade);
    }
}

// An empty routine of the overlay that nothing calls.
GAME_FUNCTION(empty_overlay_routine) {
    (void)rdram;
    (void)ctx;
}

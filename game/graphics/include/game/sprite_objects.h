#pragma once

// Sprite objects and the two lists that draw them with the two-dimensional sprite microcode:
// moving sprites, made of image tiles and placed by an object matrix, queue themselves every
// frame on the game buffer's object draw list, which the frame's sprite task draws in layer
// order; background sprites, windows on a larger image that scroll, wrap and scale, enter the
// extra draw list once and are drawn by the background task of every frame until the list is
// cleared. Both kinds share the set-up from a descriptor and the frame animation.

#include "game/function.h"
#include "game/globals.h"
#include "game/graphics.h"
#include "game/objects.h"
#include "game/sprites.h"

namespace game {

// ---- Object draw lists (one per game buffer, in the records object_draw_lists_800F5DD8)

// 64 entries of 64 bytes per buffer; a further entry of a frame is dropped.
inline constexpr std::uint32_t object_draw_entries_8012AF50 = 0x8012AF50;
inline constexpr std::uint32_t object_draw_entries_stride = 4096;
inline constexpr std::uint32_t object_draw_entry_count = 64;
// The ring of sprite texture records at sprite_records_80114590 (512 of 48 bytes) wraps after
// its last record.
inline constexpr std::uint32_t last_sprite_record_8011A560 = 0x8011A560;

// ---- Extra draw list (in the record extra_draw_list_800F5D60)

// Six entries of 56 bytes, kept until the list is cleared; a seventh is dropped.
inline constexpr std::uint32_t extra_draw_entries_8012CF50 = 0x8012CF50;
inline constexpr std::uint32_t extra_draw_entry_count = 6;

// ---- Sprite objects

// Per animation number the address of a table of frame lists, one per variant (game data).
inline constexpr std::uint32_t animation_table_8008E650 = 0x8008E650;
// The factors of the rotation angle's cosine and sine (game data).
inline constexpr GlobalF32 rotation_cosine_factor_f32_800AA690{0x800AA690};
inline constexpr GlobalF32 rotation_sine_factor_f32_800AA694{0x800AA694};
// A descriptor's animation number 16 is 16 plus the language (game/loader.h's halfword).
inline constexpr std::uint16_t language_animation = 16;

// The sprite microcode's palette load (uObjTxtr of palette type, 24 bytes).
class PaletteLoad : public RecordView {
public:
    static constexpr std::uint32_t size = 24;
    static constexpr std::uint32_t palette_type = 0x30;
    using RecordView::RecordView;
    // `colours` entries from the second half of palette memory (entry 256).
    void set(std::uint32_t palette, std::uint16_t colours, std::uint32_t flag, std::uint32_t mask) const {
        RecordView::set<std::uint32_t>(0x00, palette_type);
        RecordView::set<std::uint32_t>(0x04, palette);
        RecordView::set<std::uint16_t>(0x08, 256);
        RecordView::set<std::uint16_t>(0x0A, static_cast<std::uint16_t>(colours - 1));
        RecordView::set<std::uint16_t>(0x0C, 0);
        RecordView::set<std::uint16_t>(0x0E, 0);
        RecordView::set<std::uint32_t>(0x10, flag);
        RecordView::set<std::uint32_t>(0x14, mask);
    }
};

// The sprite microcode's object matrix (uObjMtx, 24 bytes): a 16.16 rotation, the position in
// 10.2 and the base scales in 5.10.
class ObjectMatrix : public RecordView {
public:
    static constexpr std::uint32_t size = 24;
    using RecordView::RecordView;
    struct Rotation {
        std::int32_t a, b, c, d;
        bool operator==(const Rotation&) const = default;
    };
    Rotation rotation() const {
        return {get<std::int32_t>(0x00), get<std::int32_t>(0x04), get<std::int32_t>(0x08), get<std::int32_t>(0x0C)};
    }
    void set_rotation(const Rotation& r) const {
        set<std::int32_t>(0x00, r.a);
        set<std::int32_t>(0x04, r.b);
        set<std::int32_t>(0x08, r.c);
        set<std::int32_t>(0x0C, r.d);
    }
    std::int16_t x() const { return get<std::int16_t>(0x10); }
    std::int16_t y() const { return get<std::int16_t>(0x12); }
    void set_position(std::int16_t x, std::int16_t y) const {
        set<std::int16_t>(0x10, x);
        set<std::int16_t>(0x12, y);
    }
    std::uint16_t scale_x() const { return get<std::uint16_t>(0x14); }
    std::uint16_t scale_y() const { return get<std::uint16_t>(0x16); }
    void set_scales(std::uint16_t x, std::uint16_t y) const {
        set<std::uint16_t>(0x14, x);
        set<std::uint16_t>(0x16, y);
    }
};

// The sprite microcode's background record (uObjBg, 40 bytes): a frame on the screen showing a
// window of a larger image, in 10.2 (frame, image sizes) and 10.5 (image position) fixed point.
// Unscaled, the texture-memory layout that the background initialiser fills (BackgroundImage)
// follows the palette and the flip; scaled, the two scales and the image's y origin do.
class BackgroundRecord : public RecordView {
public:
    static constexpr std::uint32_t size = 40;
    static constexpr std::uint16_t tile_loading = 0xFFF4;
    using RecordView::RecordView;
    Field<std::uint16_t> image_x() const { return field<std::uint16_t>(0x00); }
    Field<std::uint16_t> image_width() const { return field<std::uint16_t>(0x02); }
    Field<std::int16_t> frame_x() const { return field<std::int16_t>(0x04); }
    Field<std::uint16_t> frame_width() const { return field<std::uint16_t>(0x06); }
    Field<std::uint16_t> image_y() const { return field<std::uint16_t>(0x08); }
    Field<std::uint16_t> image_height() const { return field<std::uint16_t>(0x0A); }
    Field<std::int16_t> frame_y() const { return field<std::int16_t>(0x0C); }
    Field<std::uint16_t> frame_height() const { return field<std::uint16_t>(0x0E); }
    std::uint32_t pixels() const { return get<std::uint32_t>(0x10); }
    // The image, loaded tile by tile as colour-indexed texels of a size.
    void set_image(std::uint32_t pixels, std::uint8_t texel_size) const {
        set<std::uint32_t>(0x10, pixels);
        set<std::uint16_t>(0x14, tile_loading);
        set<std::uint8_t>(0x16, sprite_format::color_indexed);
        set<std::uint8_t>(0x17, texel_size);
    }
    Field<std::uint16_t> palette() const { return field<std::uint16_t>(0x18); }
    Field<std::uint16_t> flip() const { return field<std::uint16_t>(0x1A); }  // 1: flipped horizontally
    Field<std::uint16_t> scale_x() const { return field<std::uint16_t>(0x1C); }
    Field<std::uint16_t> scale_y() const { return field<std::uint16_t>(0x1E); }
    Field<std::int32_t> image_y_origin() const { return field<std::int32_t>(0x20); }
};

// One sprite texture record of the ring (uObjTxSprite, 48 bytes): a tile's texture load and the
// sprite that draws it.
class SpriteTextureRecord : public RecordView {
public:
    static constexpr std::uint32_t size = 48;
    using RecordView::RecordView;
    ObjectTileLoad load() const { return record<ObjectTileLoad>(0x00); }
    ObjectSprite sprite() const { return record<ObjectSprite>(0x18); }
};

// An entry of an object draw list (`DrawListEntry`, 64 bytes): the object, its layer and copies
// of its texture record and matrix as they were when it queued.
class DrawListEntry : public RecordView {
public:
    static constexpr std::uint32_t size = 64;
    using RecordView::RecordView;
    std::uint32_t next() const { return get<std::uint32_t>(0x00); }
    void set_next(std::uint32_t entry) const { set<std::uint32_t>(0x00, entry); }
    std::uint32_t object() const { return get<std::uint32_t>(0x04); }
    std::uint16_t layer() const { return get<std::uint16_t>(0x08); }
    void set_object(std::uint32_t object, std::uint16_t layer) const {
        set<std::uint32_t>(0x04, object);
        set<std::uint16_t>(0x08, layer);
    }
    std::uint32_t texture_copy() const { return address() + 0x10; }
    std::uint32_t matrix_copy() const { return address() + 0x28; }
};

// An entry of the extra draw list (`ExtraDrawEntry`, 56 bytes): where its object keeps what is
// drawn, read again at every frame, and the copy of the object's texture record that the frame
// loads.
class ExtraDrawEntry : public RecordView {
public:
    static constexpr std::uint32_t size = 56;
    using RecordView::RecordView;
    std::uint32_t next() const { return get<std::uint32_t>(0x00); }
    void set_next(std::uint32_t entry) const { RecordView::set<std::uint32_t>(0x00, entry); }
    std::uint32_t layer() const { return get<std::uint32_t>(0x04); }
    // The object's mode byte, its byte +0x83, its scissor word, texture record and background.
    std::uint32_t mode() const { return get<std::uint32_t>(0x08); }
    std::uint32_t scissor_word() const { return get<std::uint32_t>(0x10); }
    std::uint32_t texture() const { return get<std::uint32_t>(0x14); }
    std::uint32_t background() const { return get<std::uint32_t>(0x30); }
    struct Fields {
        std::uint32_t layer, mode, palette_offset, scissor_word, texture, background;
    };
    void set(const Fields& f) const {
        RecordView::set<std::uint32_t>(0x04, f.layer);
        RecordView::set<std::uint32_t>(0x08, f.mode);
        RecordView::set<std::uint32_t>(0x0C, f.palette_offset);
        RecordView::set<std::uint32_t>(0x10, f.scissor_word);
        RecordView::set<std::uint32_t>(0x14, f.texture);
        RecordView::set<std::uint32_t>(0x30, f.background);
    }
    std::uint32_t texture_copy() const { return address() + 0x18; }
    std::uint32_t object() const { return mode() - 0x82; }
    // The port's word in the entry's padding: the id of the object that entered. A killed
    // object's record keeps its fields, so it stays drawn, until the pool hands the record out
    // again; the id then tells that the record holds another object.
    std::uint32_t entered_id() const { return get<std::uint32_t>(0x34); }
    void set_entered_id(std::uint32_t id) const { RecordView::set<std::uint32_t>(0x34, id); }
};

// A moving sprite's definition (game data): its tiles in rows, its origin and palettes.
class SpriteDefinition : public RecordView {
public:
    using RecordView::RecordView;
    std::uint8_t tiles_per_row() const { return get<std::uint8_t>(0x00); }
    std::uint8_t rows() const { return get<std::uint8_t>(0x01); }
    std::uint32_t tiles() const { return get<std::uint32_t>(0x04); }  // SpriteTile entries in row order
    std::uint32_t palette() const { return get<std::uint32_t>(0x08); }
    std::int16_t origin_x() const { return get<std::int16_t>(0x0C); }
    std::int16_t origin_y() const { return get<std::int16_t>(0x0E); }
    std::uint16_t palette_colours() const { return get<std::uint16_t>(0x10); }
    std::uint16_t palette_base() const { return get<std::uint16_t>(0x12); }
    std::uint8_t texel_size() const { return get<std::uint8_t>(0x14); }  // the RDP's size code
};

// One tile of a sprite definition (8 bytes): its size in pixels and its texels.
class SpriteTile : public RecordView {
public:
    static constexpr std::uint32_t size = 8;
    using RecordView::RecordView;
    std::uint16_t width() const { return get<std::uint16_t>(0x00); }
    std::uint16_t height() const { return get<std::uint16_t>(0x02); }
    std::uint32_t image() const { return get<std::uint32_t>(0x04); }
};

// The set-up record of a sprite object (`SpriteObjectDesc`, 20 bytes, game data).
class SpriteObjectDesc : public RecordView {
public:
    static constexpr std::uint32_t size = 20;
    using RecordView::RecordView;
    std::uint8_t animation() const { return get<std::uint8_t>(0x00); }
    float x() const { return get<float>(0x04); }
    float y() const { return get<float>(0x08); }
    std::uint16_t layer() const { return get<std::uint16_t>(0x0C); }
    std::uint8_t attributes() const { return get<std::uint8_t>(0x0E); }
    std::uint32_t image() const { return get<std::uint32_t>(0x10); }
};

// A background sprite's image (`SpriteImage`, game data).
class SpriteImage : public RecordView {
public:
    using RecordView::RecordView;
    std::uint16_t width() const { return get<std::uint16_t>(0x00); }  // pixels
    std::uint16_t height() const { return get<std::uint16_t>(0x02); }
    std::uint32_t pixels() const { return get<std::uint32_t>(0x04); }
    std::uint32_t palette() const { return get<std::uint32_t>(0x08); }
    std::uint16_t palette_colours() const { return get<std::uint16_t>(0x0C); }
    std::uint16_t palette_base() const { return get<std::uint16_t>(0x0E); }
    std::uint8_t texel_size() const { return get<std::uint8_t>(0x10); }
};

// One frame of an animation (`AnimationFrame`, 8 bytes, game data): how many updates it shows,
// its flags (bits 12-15 of the first halfword) and its data.
class AnimationFrame : public RecordView {
public:
    static constexpr std::uint32_t size = 8;
    // Frame flags as a sprite object keeps them (the halfword's bits 12-15 moved to bits 4-7).
    static constexpr std::uint8_t last = 0x80;  // the animation stops here
    static constexpr std::uint8_t loop = 0x40;  // the first frame follows
    using RecordView::RecordView;
    std::uint16_t duration() const { return get<std::uint16_t>(0x00) & 0x0FFF; }
    std::uint8_t flags() const { return static_cast<std::uint8_t>((get<std::uint16_t>(0x00) & 0xF000) >> 8); }
    // A moving sprite's definition, or the word a background keeps at +0x84.
    std::uint32_t data() const { return get<std::uint32_t>(0x04); }
};

// A game object that shows a sprite (`GameObject` with the fields of the 2D layer).
class SpriteObject : public GameObject {
public:
    using GameObject::GameObject;

    // Attribute bits (+0x82). Backgrounds: the image wraps horizontally, vertically, is flipped
    // horizontally, is scaled. Moving sprites: rotated by the angle.
    static constexpr std::uint8_t wraps_x = 0x80;
    static constexpr std::uint8_t wraps_y = 0x40;
    static constexpr std::uint8_t rotated = 0x40;
    static constexpr std::uint8_t flipped = 0x20;
    static constexpr std::uint8_t scaled = 0x10;
    // The mode bits of the same byte that the draw lists read. Object draw list: the live texture
    // record and matrix instead of the queued copies, drawn since queued, grey tint, plain sprites
    // instead of transformed rectangles, translucent; bits 0x10 and 0x20 toggle the mirror bits
    // of the frame flags. Extra draw list: visible, one-cycle drawing instead of copying.
    static constexpr std::uint8_t live_records = 0x01;
    static constexpr std::uint8_t drawn = 0x02;
    static constexpr std::uint8_t grey = 0x08;
    static constexpr std::uint8_t plain_sprites = 0x40;
    static constexpr std::uint8_t translucent = 0x80;
    static constexpr std::uint8_t visible = 0x01;
    static constexpr std::uint8_t one_cycle = 0x10;
    // Mirror bits of the frame flags (+0x7E).
    static constexpr std::uint8_t mirror_x = 0x20;
    static constexpr std::uint8_t mirror_y = 0x10;
    // The animation control byte (+0x118).
    static constexpr std::uint8_t restart_requested = 0x80;
    static constexpr std::uint8_t finished = 0x40;

    // Backgrounds: z is the screen height of the bottom edge; moving sprites: added height.
    Field<float> scale() const { return field<float>(0x58); }  // 0.0 draws a moving sprite unscaled
    Field<float> angle() const { return field<float>(0x60); }  // degrees
    Field<float> x_velocity() const { return field<float>(0x68); }
    Field<float> y_velocity() const { return field<float>(0x6C); }
    Field<float> spare_velocity() const { return field<float>(0x70); }
    Field<std::int16_t> animation() const { return field<std::int16_t>(0x74); }
    Field<std::uint16_t> variant() const { return field<std::uint16_t>(0x76); }
    Field<std::uint32_t> frame_list() const { return field<std::uint32_t>(0x78); }
    Field<std::int16_t> frame_timer() const { return field<std::int16_t>(0x7C); }
    Field<std::uint8_t> frame_flags() const { return field<std::uint8_t>(0x7E); }
    Field<std::uint8_t> frame_index() const { return field<std::uint8_t>(0x7F); }
    Field<std::uint16_t> layer() const { return field<std::uint16_t>(0x80); }
    Field<std::uint8_t> attributes() const { return field<std::uint8_t>(0x82); }
    Field<std::uint8_t> palette_offset() const { return field<std::uint8_t>(0x83); }
    // +0x84: a moving sprite's alpha and grey level (bytes); a background's word: the frame data
    // of its animation, read by the extra draw list as its scissor record.
    Field<std::uint32_t> frame_data() const { return field<std::uint32_t>(0x84); }
    Field<std::uint8_t> alpha() const { return field<std::uint8_t>(0x84); }
    Field<std::uint8_t> grey_level() const { return field<std::uint8_t>(0x85); }
    // +0x88: a background's SpriteImage; a moving sprite's scissor record or 0.
    Field<std::uint32_t> image() const { return field<std::uint32_t>(0x88); }
    Field<std::uint32_t> definition() const { return field<std::uint32_t>(0x8C); }  // moving sprites
    Field<std::uint8_t> animation_control() const { return field<std::uint8_t>(0x118); }

    PaletteLoad palette_load() const { return record<PaletteLoad>(0x90); }
    ObjectMatrix matrix() const { return record<ObjectMatrix>(0xA8); }  // moving sprites
    BackgroundRecord background() const { return record<BackgroundRecord>(0xA8); }
};

}  // namespace game

// Object draw lists and the sprite task.
GAME_FUNCTION(build_draw_list_task);
GAME_FUNCTION(queue_object_draw);
// Extra draw list and the background task.
GAME_FUNCTION(build_extra_list_task);
GAME_FUNCTION(queue_extra_draw);
// Sprite objects and animation.
GAME_FUNCTION(update_sprite_matrix);
GAME_FUNCTION(apply_sprite_frame);
GAME_FUNCTION(update_sprite_animation);
GAME_FUNCTION(init_sprite_object);
GAME_FUNCTION(compute_bg_frame_y);
GAME_FUNCTION(queue_sprite_object_draw);
GAME_FUNCTION(prepare_sprite_object_draw);
GAME_FUNCTION(move_bg_object);
GAME_FUNCTION(update_sprite_object_motion);
GAME_FUNCTION(update_bg_x);
GAME_FUNCTION(update_bg_y);
GAME_FUNCTION(clip_bg_x);
GAME_FUNCTION(clip_bg_y);
GAME_FUNCTION(wrap_bg_x_scaled);
GAME_FUNCTION(wrap_bg_y_scaled);
GAME_FUNCTION(wrap_bg_x);
GAME_FUNCTION(wrap_bg_y);

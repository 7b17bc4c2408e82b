/*
 * Checks what the painter sends to the renderer, using a render interface that records draws,
 * calls and textures instead of showing them. A scene holds a document built from a sheet and
 * markup, and its frame() runs style, layout and painting in that order. The tests then read
 * geometry, colours, scissors and transforms from the recorded draws. Draws and calls are cleared
 * for a new frame, while textures and the count of released ones carry over, which is how reuse
 * between frames is measured.
 */
#include "vantordoc/paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "base_style_sheet.h"
#include "test_helpers.h"
#include "testsupport/temp_dir.h"
#include "vantordoc/font_engine.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/layout.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;
using Call = RecordingRenderInterface::CallKind;

constexpr Colour kPrimaryL{0xA7, 0xBF, 0xF1, 0xFF};

// A shown document together with a recording renderer and a painter. The constructor does not
// paint, so a test can still change sources, loadable images or further documents before its first
// frame().
struct PaintScene : StyledDocument {
    explicit PaintScene(std::string_view sheet, std::string_view markup, const FontEngine* fonts = nullptr)
        : StyledDocument(sheet, testing::theme_parsers()), fonts_(fonts) {
        document->set_inner_markup(markup);
        context.show(document);
    }
    // Every document in the context is styled and laid out before the painter renders them
    // together, because painting reads the finished boxes. The same fonts go to layout and
    // painter, so that text is measured and drawn alike.
    void frame() {
        render.clear_frame();
        for (std::size_t i = 0; i < context.document_count(); ++i) {
            context.document(i)->update_style();
            layout_document(*context.document(i), 1920, 1080, fonts_);
        }
        painter.render(context);
    }

    const FontEngine* fonts_;
    RecordingRenderInterface render;
    // Must stay the last member. Members are initialised in the order of their declaration, and
    // the painter is built from the two above it.
    Painter painter{render, fonts_};
};

// Adds up half the absolute cross product of each index triple, so the winding does not matter. A
// 100 by 50 quad gives two triangles of 2500. Overlapping triangles would count twice, so a
// matching sum also speaks against overlap.
float triangle_area(const RecordingRenderInterface::Draw& draw) {
    float area = 0.0f;
    for (std::size_t i = 0; i + 2 < draw.indices.size(); i += 3) {
        const Vertex& a = draw.vertices[draw.indices[i]];
        const Vertex& b = draw.vertices[draw.indices[i + 1]];
        const Vertex& c = draw.vertices[draw.indices[i + 2]];
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0f;
    }
    return area;
}

// Each rounded corner loses r * r minus a quarter circle, which makes (4 - pi) * r * r for all
// four. For 200 by 100 with a radius of 10 that is 20000 - 85.8 = 19914.2.
float rounded_rect_area(float w, float h, float r) { return w * h - (4.0f - std::numbers::pi_v<float>)*r * r; }

TEST(Paint, a_box_with_a_background_is_one_quad_of_that_colour_at_its_place) {
    PaintScene scene(
        "body { display: block; } div { display: block; margin-left: 30dp; width: 100dp; height: 50dp; "
        "background-color: PrimaryL; }",
        "<div/>");
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 1u);
    const auto& draw = scene.render.draws[0];
    EXPECT_EQ(draw.vertices.size(), 4u);
    EXPECT_EQ(draw.indices.size(), 6u);
    EXPECT_EQ(draw.texture, 0u);
    // The box's place is carried by the translation, and its vertices are relative to it.
    EXPECT_EQ(draw.translation, (Vector2f{30.0f, 0.0f}));
    EXPECT_FLOAT_EQ(triangle_area(draw), 100.0f * 50.0f);
    for (const Vertex& v : draw.vertices) EXPECT_EQ(v.colour, kPrimaryL);
    EXPECT_FALSE(draw.scissor_enabled);
    EXPECT_FALSE(draw.transformed);
    // A plain box must not touch the scissor or the transform, so the single draw is the whole
    // list of calls.
    EXPECT_EQ(scene.render.calls, (std::vector<Call>{Call::RenderGeometry}));
}

TEST(Paint, fractional_borders_and_radii_cover_the_ring_between_border_and_padding_box) {
    PaintScene scene(
        "body { display: block; } div { display: block; box-sizing: border-box; width: 200px; "
        "height: 100px; border: 1.5px #ff0000; border-radius: 10px; background-color: #00ff00; }",
        "<div/>");
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 2u);  // background, then the border
    const auto& background = scene.render.draws[0];
    const auto& border = scene.render.draws[1];
    // The padding box is 200 - 2 * 1.5 = 197 by 97 px, and its radius is 10 - 1.5 = 8.5. The
    // tolerance of 5 leaves room for arcs that are made of straight segments.
    EXPECT_NEAR(triangle_area(background), rounded_rect_area(197, 97, 8.5f), 5.0f);
    EXPECT_NEAR(triangle_area(border), rounded_rect_area(200, 100, 10) - rounded_rect_area(197, 97, 8.5f), 5.0f);
    for (const Vertex& v : border.vertices) {
        EXPECT_EQ(v.colour, (Colour{255, 0, 0, 255}));
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.x, 200.0f);
    }
}

TEST(Paint, a_border_thinner_than_a_pixel_covers_one_pixel_row_wherever_it_lies) {
    // A rasteriser fills the pixels whose centres a triangle covers: a 0.92 px line at a y whose
    // fraction is past 0.5 would cover none. The underline of a choice at 900 px is that thin.
    for (const float top : {0.0f, 0.3f, 0.55f, 0.95f}) {
        SCOPED_TRACE(top);
        PaintScene scene("body { display: block; } div { display: block; margin-top: " + std::to_string(top) +
                             "px; width: 50px; height: 10.2px; border-bottom-width: 0.92px; "
                             "border-bottom-color: #ff0000; }",
                         "<div/>");
        scene.frame();
        ASSERT_EQ(scene.render.draws.size(), 1u);
        const auto& border = scene.render.draws[0];
        float low = 1e9f, high = -1e9f;
        for (const Vertex& v : border.vertices) {
            // The translation is added because the pixel rows are counted from the top of the
            // screen, not from the box.
            low = std::min(low, v.y + border.translation.y);
            high = std::max(high, v.y + border.translation.y);
        }
        EXPECT_GE(high - low, 1.0f);
        // The small allowance is for float rounding. The line is widened to one pixel and no
        // further.
        EXPECT_LE(high - low, 1.0f + 1e-4f);
        // A top of 10.2 gives ceil(9.7) + 0.5 = 10.5, and a top of 10.75 gives ceil(10.25) + 0.5 =
        // 11.5. That centre has to lie above the line's lower edge, or the row would not be
        // filled.
        const float centre = std::ceil(low - 0.5f) + 0.5f;  // the first pixel centre at or below the top
        EXPECT_LT(centre, high) << "from " << low << " to " << high;
    }
}

TEST(Paint, radii_larger_than_the_box_shrink_together_and_sides_keep_their_own_colours) {
    // Two corners of 100 px would need 200 px along a side, far more than this box has. The radii
    // must shrink until they fit, or vertices would land outside the range checked below.
    PaintScene scene(
        "body { display: block; } div { display: block; width: 40px; height: 20px; "
        "border-top-width: 2px; border-top-color: #0000ff; border-left-width: 3px; "
        "border-left-color: #ff0000; border-radius: 100px; }",
        "<div/>");
    scene.frame();
    // Both sides share one draw, so their colours have to come from the vertices. Finding one
    // vertex of either colour is enough.
    ASSERT_EQ(scene.render.draws.size(), 1u);
    bool blue = false, red = false;
    for (const Vertex& v : scene.render.draws[0].vertices) {
        EXPECT_GE(v.y, -0.01f);
        EXPECT_LE(v.y, 20.01f);
        blue |= v.colour == Colour{0, 0, 255, 255};
        red |= v.colour == Colour{255, 0, 0, 255};
    }
    EXPECT_TRUE(blue && red);
}

TEST(Paint, overflow_hidden_clips_the_children_to_the_padding_box_with_a_scissor) {
    PaintScene scene(
        "body { display: block; } div { display: block; }"
        ".clip { margin-left: 10px; margin-top: 5px; width: 100px; height: 60px; border: 4px #000000; "
        "padding: 7px; overflow: hidden; }"
        ".child { width: 300px; height: 300px; background-color: #ffffff; }",
        R"(<div class="clip"><div class="child"/></div><div class="child"/>)");
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 3u);  // border, clipped child, sibling
    EXPECT_FALSE(scene.render.draws[0].scissor_enabled);
    const auto& child = scene.render.draws[1];
    EXPECT_TRUE(child.scissor_enabled);
    // The padding box starts inside the margin and the border: 10 + 4 = 14 and 5 + 4 = 9. Its size
    // is the content plus 7 px of padding on both sides, 100 + 14 by 60 + 14.
    EXPECT_EQ(child.scissor_position, (Vector2i{14, 9}));
    EXPECT_EQ(child.scissor_size, (Vector2i{114, 74}));  // content box 100 x 60 and the padding
    EXPECT_FALSE(scene.render.draws[2].scissor_enabled);
    // The scissor goes on after the border, which must not be clipped, and is switched off again
    // before the sibling. Left on, it would cut the sibling to the first box.
    EXPECT_EQ(scene.render.calls, (std::vector<Call>{Call::RenderGeometry, Call::EnableScissor, Call::SetScissor,
                                                     Call::RenderGeometry, Call::EnableScissor, Call::RenderGeometry}));
}

TEST(Paint, opacity_multiplies_down_the_tree) {
    PaintScene scene(
        "body { display: block; } div { display: block; height: 10px; background-color: #ffffff; }"
        ".half { opacity: 0.5; }",
        R"(<div class="half"><div class="half"/></div>)");
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 2u);
    // 255 * 0.5 rounds to 128. The inner box has 0.5 * 0.5 = 0.25 of the full alpha, and 63.75
    // rounds to 64.
    EXPECT_EQ(scene.render.draws[0].vertices[0].colour.alpha, 128);
    EXPECT_EQ(scene.render.draws[1].vertices[0].colour.alpha, 64);
}

TEST(Paint, positioned_boxes_come_after_the_flow_and_documents_in_show_order) {
    PaintScene scene(
        "body { display: block; } div { display: block; height: 10px; }"
        "#a { position: relative; background-color: #ff0000; } #b { background-color: #00ff00; }"
        "#c { background-color: #0000ff; }",
        R"(<div id="a"/><div id="b"/>)");
    Document* front = scene.context.create_document();
    // The new document does not share the scene's style by itself, so the sheet is set before its
    // markup is used.
    front->set_style_sheet(scene.sheet);
    front->set_inner_markup(R"(<div id="c"/>)");
    scene.context.show(front);
    scene.frame();
    std::vector<Colour> order;
    for (const auto& draw : scene.render.draws) order.push_back(draw.vertices[0].colour);
    // The red box comes first in the markup but is positioned, so it is painted after the green
    // one. The blue one belongs to the document shown last and comes after both.
    EXPECT_EQ(order, (std::vector<Colour>{{0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}}));
    scene.context.pull_to_front(scene.document);
    scene.frame();
    // The scene's own document is now in front and painted last, which makes the blue box of the
    // other one the first draw.
    EXPECT_EQ(scene.render.draws.front().vertices[0].colour, (Colour{0, 0, 255, 255}));
}

// The Windows build draws only the program's own icons, drawn at build time; these tests draw others.
#if defined(_WIN32)
#define SKIP_WITHOUT_AN_SVG_RENDERER() GTEST_SKIP() << "only the program's own icons are drawn here"
#else
// Expands to a statement without effect, so the line with its semicolon compiles here too. The
// skipping variant returns from the function it stands in, so the macro belongs at the top of a
// test body.
#define SKIP_WITHOUT_AN_SVG_RENDERER() static_cast<void>(0)
#endif

TEST(Paint, a_rotated_icon_is_rasterised_at_its_pixel_size_tinted_and_drawn_with_its_transform) {
    SKIP_WITHOUT_AN_SVG_RENDERER();
    testsupport::TempDir dir;
    {
        // The inner scope closes the stream, so the whole file is on disk before the painter reads
        // it.
        std::ofstream svg(dir.path() / "arrow.svg");
        svg << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
               R"(<rect width="10" height="5" fill="#ffffff"/></svg>)";
    }
    PaintScene scene(
        "body { display: block; } svg { display: block; margin-left: 100px; width: 24dp; height: 24dp; "
        "transform: rotate(180deg); color: PrimaryL; }",
        R"(<svg src="arrow.svg"/>)");
    scene.document->set_source_url((dir.path() / "menu.rml").string());
    scene.frame();
    ASSERT_EQ(scene.render.textures.size(), 1u);
    const auto& texture = scene.render.textures[0].second;
    // The texture has the 24 px of the styled box, not the 10 px of the file, so the icon is not
    // scaled up from a small picture.
    EXPECT_EQ(texture.size, (Vector2i{24, 24}));
    // The rectangle fills the upper half and is still at the top of the texture, although the icon
    // is turned by 180 degrees. The turn is left to the draw's transform.
    EXPECT_EQ(texture.rgba[3], 255);                    // top row: the rectangle
    EXPECT_EQ(texture.rgba[(23 * 24 + 0) * 4 + 3], 0);  // bottom row: empty
    ASSERT_EQ(scene.render.draws.size(), 1u);
    const auto& draw = scene.render.draws[0];
    EXPECT_EQ(draw.texture, scene.render.textures[0].first);
    EXPECT_EQ(draw.vertices[0].colour, kPrimaryL);
    ASSERT_TRUE(draw.transformed);
    // A half turn about the icon's centre (112, 12).
    const float expected[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 224, 24, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(draw.transform.m[i], expected[i], 1e-4f) << i;
    EXPECT_EQ(scene.render.calls.back(), Call::SetTransform);  // back to the identity

    scene.frame();  // the same size reuses the texture
    EXPECT_EQ(scene.render.textures.size(), 1u);
    EXPECT_EQ(scene.render.released, 0u);
    scene.document->child(0)->set_property(PropertyId::Width, Property::px(48));
    scene.frame();  // a new size rasterises again and gives the old texture back
    EXPECT_EQ(scene.render.textures.size(), 1u);
    EXPECT_EQ(scene.render.textures[0].second.size, (Vector2i{48, 24}));
    EXPECT_EQ(scene.render.released, 1u);
}

TEST(Paint, an_image_is_loaded_once_and_tinted_by_image_color) {
    PaintScene scene(
        "body { display: block; } img { display: block; width: 16px; height: 8px; "
        "image-color: #ff000080; } .missing { width: 5px; }",
        R"(<img src="pic.png"/><img class="missing" src="none.png"/>)");
    // Names the image the recorder can load, with its size. The other source is absent, so its
    // element must produce no draw.
    scene.render.loadable = {{"pic.png", {32, 16}}};
    scene.frame();
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 1u);
    EXPECT_EQ(scene.render.draws[0].texture, 1u);
    // The alpha 80 in the hexadecimal colour is 128. Vertex 2 is a corner at the far end of the
    // picture, where u is 1.
    EXPECT_EQ(scene.render.draws[0].vertices[2].colour, (Colour{255, 0, 0, 128}));
    EXPECT_EQ(scene.render.draws[0].vertices[2].u, 1.0f);
    // The calls were cleared when the second frame began, so the loads of the first frame are not
    // counted.
    std::size_t loads = std::count(scene.render.calls.begin(), scene.render.calls.end(), Call::LoadTexture);
    EXPECT_EQ(loads, 0u);  // the second frame loads nothing again
}

TEST(Paint, an_image_made_from_bytes_keeps_its_name_and_loads_again_once_forgotten) {
    PaintScene scene("body { display: block; } img { display: block; width: 4px; height: 4px; }",
                     R"(<img src="?/mod_api/7"/>)");
    // A base folder is set to show that this source is not joined to it. The recorded name must be
    // the one in the markup, or forget_image would not find it.
    scene.document->set_source_url("assets/");
    scene.render.loadable = {{"?/mod_api/7", {4, 4}}};
    scene.frame();
    ASSERT_EQ(scene.render.textures.size(), 1u);
    EXPECT_EQ(scene.render.textures[0].second.source, "?/mod_api/7");
    scene.painter.forget_image("?/mod_api/7");
    // The texture is given back at once, before another frame is painted.
    EXPECT_EQ(scene.render.released, 1u);
    scene.frame();
    EXPECT_EQ(std::count(scene.render.calls.begin(), scene.render.calls.end(), Call::LoadTexture), 1);
    EXPECT_EQ(scene.render.draws.size(), 1u);
}

TEST(Paint, documents_painted_one_at_a_time_keep_the_icons_every_document_of_the_frame_drew) {
    SKIP_WITHOUT_AN_SVG_RENDERER();
    testsupport::TempDir dir;
    {
        std::ofstream svg(dir.path() / "dot.svg");
        svg << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
    }
    PaintScene scene("body { display: block; } svg { display: block; width: 8px; height: 8px; }",
                     R"(<svg src="dot.svg"/>)");
    scene.document->set_source_url((dir.path() / "a.rml").string());
    Document* second = scene.context.create_document();
    second->set_style_sheet(scene.sheet);
    second->set_source_url((dir.path() / "b.rml").string());
    second->set_inner_markup(R"(<svg src="dot.svg"/>)");
    // Both documents use the same file, but at widths of 8 and 16 px, so two textures are needed.
    second->child(0)->set_property(PropertyId::Width, Property::px(16));
    scene.context.show(second);
    const auto paint = [&](std::initializer_list<Document*> documents) {
        scene.render.clear_frame();
        for (Document* document : documents) {
            document->update_style();
            layout_document(*document, 1920, 1080);
            scene.painter.paint(*document);
        }
        // Called once after all documents of the frame. Icons that were not drawn are released
        // here, so ending the frame after each document would drop the first one's icon while the
        // second is painted.
        scene.painter.end_frame();
    };
    paint({scene.document, second});
    paint({scene.document, second});
    // After two equal frames both sizes are still held and nothing was released.
    EXPECT_EQ(scene.render.textures.size(), 2u);
    EXPECT_EQ(scene.render.released, 0u);
    EXPECT_EQ(scene.render.draws.size(), 2u);
    paint({second});  // the first document's icon was not drawn this frame
    EXPECT_EQ(scene.render.released, 1u);
}

TEST(Paint, text_is_drawn_as_glyph_quads_from_the_atlas_in_the_text_colour) {
    // Declared before the scene, which keeps a plain pointer to it, so the fonts are destroyed
    // after the scene.
    FontEngine fonts;
    std::string error;
    ASSERT_TRUE(fonts.load_face(VX_TEST_FONT_DIR "/Inter-Regular.otf", "Inter Variable", false, error)) << error;
    PaintScene scene(
        "body { display: block; font-family: \"Inter Variable\"; font-size: 20px; color: #ffffff; }"
        "p { display: block; color: PrimaryL; }",
        "<p>Hi there</p>", &fonts);
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 1u);
    const auto& draw = scene.render.draws[0];
    EXPECT_EQ(draw.vertices.size(), 7u * 4u);  // seven visible glyphs, the space draws nothing
    // Texture 0 means untextured, so a glyph quad has to name the atlas page.
    EXPECT_NE(draw.texture, 0u);
    EXPECT_EQ(draw.vertices[0].colour, kPrimaryL);
    EXPECT_EQ(std::count(scene.render.calls.begin(), scene.render.calls.end(), Call::GenerateTexture), 1);
}

TEST(Paint, an_emoji_from_the_colour_face_keeps_its_colours_beside_letters_in_the_text_colour) {
    FontEngine fonts;
    std::string error;
    ASSERT_TRUE(fonts.load_face(VX_TEST_FONT_DIR "/Inter-Regular.otf", "Inter Variable", false, error)) << error;
    ASSERT_TRUE(fonts.load_face(VX_TEST_FONT_DIR "/NotoColorEmoji.ttf", {}, true, error)) << error;
    PaintScene scene(
        "body { display: block; font-family: \"Inter Variable\"; font-size: 20px; } p { display: block; color: "
        "PrimaryL; opacity: 0.5; }",
        "<p>A\xF0\x9F\x98\x80</p>", &fonts);
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 1u);
    const auto& draw = scene.render.draws[0];
    // The letter and the emoji are one quad each and share a draw, with vertices 0 to 3 for the
    // letter and 4 to 7 for the emoji.
    ASSERT_EQ(draw.vertices.size(), 2u * 4u);
    EXPECT_EQ(draw.vertices[0].colour, (Colour{kPrimaryL.red, kPrimaryL.green, kPrimaryL.blue, 128}));
    EXPECT_EQ(draw.vertices[4].colour, (Colour{255, 255, 255, 128})) << "untinted, only faded";
    // The atlas holds the emoji's own colours where its quad samples.
    ASSERT_EQ(scene.render.textures.size(), 1u);
    const auto& page = scene.render.textures[0].second;
    // Vertices 4 and 6 are opposite corners, so the mean of their coordinates is the middle of the
    // emoji's quad. Multiplied by the page size it gives the pixel to look at.
    const int x = static_cast<int>((draw.vertices[4].u + draw.vertices[6].u) / 2 * page.size.x);
    const int y = static_cast<int>((draw.vertices[4].v + draw.vertices[6].v) / 2 * page.size.y);
    const std::uint8_t* middle = &page.rgba[(static_cast<std::size_t>(y) * page.size.x + x) * 4];
    // A white glyph has equal red and blue, so a difference between them shows real colour in the
    // atlas.
    EXPECT_NE(middle[0], middle[2]) << "not the white of a tinted glyph";
}

TEST(Paint, a_focused_text_input_draws_its_selection_behind_the_text_and_its_caret_after_it) {
    FontEngine fonts;
    std::string error;
    ASSERT_TRUE(fonts.load_face(VX_TEST_FONT_DIR "/Inter-Regular.otf", "Inter Variable", false, error)) << error;
    PaintScene scene(
        "body { display: block; font-family: \"Inter Variable\"; font-size: 20px; color: #ffffff; }"
        "input { display: block; width: 300px; height: 30px; }",
        "", &fonts);
    // The scene starts with empty markup because the form controls have to be registered before an
    // input is created. The cast to TextInput below relies on that order.
    register_form_controls(scene.context.factory());
    scene.document->set_inner_markup(R"(<input type="text" value="wide"/>)");
    auto* field = static_cast<TextInput*>(scene.document->child(0));
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 1u);  // unfocused: the text alone

    field->set_pseudo_class(PseudoClass::Focus, true);
    field->set_selection(0, 2);  // "wi", caret after it
    scene.frame();
    ASSERT_EQ(scene.render.draws.size(), 3u);
    // Draw 0 is the selection, draw 1 the text and draw 2 the caret, so the selection lies behind
    // the letters and the caret on top.
    const auto& selection = scene.render.draws[0];
    const auto& caret = scene.render.draws[2];
    EXPECT_EQ(selection.vertices[0].colour.alpha, 64);
    EXPECT_FLOAT_EQ(selection.vertices[0].x, 0.0f);
    // The expected place is measured by shaping the two selected letters in the style of the
    // field's own text run. The selection must end there, and the caret must begin at the same x
    // and be 1 px wide.
    const float wi = fonts.shape("wi", text_style(*field->child(0))).width;
    EXPECT_FLOAT_EQ(selection.vertices[1].x, wi);
    EXPECT_FLOAT_EQ(caret.vertices[0].x, wi);
    EXPECT_FLOAT_EQ(caret.vertices[1].x - caret.vertices[0].x, 1.0f);
    EXPECT_EQ(caret.vertices[0].colour, (Colour{255, 255, 255, 255}));
}

}  // namespace
}  // namespace vantordoc

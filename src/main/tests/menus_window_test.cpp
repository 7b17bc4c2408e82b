// The menus as a user meets them, on an X display of the test's own (with a window manager where
// the window's state matters): pointer and keys through xdotool, the screen read back from Xvfb's
// file. Places in the window are fractions of it, as the menus scale with its height; the glyphs
// expected on screen are drawn here from the prompt font the build made, with FreeType.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/program_window.h"
#include "zip_writer.h"

namespace {

using testsupport::ProgramWindow;
using testsupport::Rgb;
using testsupport::Screen;
using testsupport::ScreenRect;

bool shows_launcher(const Screen& screen) {
    return screen.count_near(testsupport::primary_colour, 6, {0, 0, screen.width, screen.height / 2}) > 200;
}

// The pixels of `area` that differ between two screens, and their bounding box.
std::pair<int, ScreenRect> changes(const Screen& a, const Screen& b, const ScreenRect& area) {
    int count = 0, left = area.x + area.width, top = area.y + area.height, right = -1, bottom = -1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (a.at(x, y) != b.at(x, y)) {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {count, count == 0 ? ScreenRect{} : ScreenRect{left, top, right - left + 1, bottom - top + 1}};
}

class MenusWindow : public ::testing::Test {
protected:
    explicit MenusWindow(const testsupport::ProgramWindowOptions& options = {}) : program{VX_PROGRAM_PATH, options} {}

    void SetUp() override {
        const std::optional<ScreenRect> area = program.window_area();
        ASSERT_TRUE(area.has_value()) << "the window is shown\n" << program.log();
        window = *area;
        const std::optional<Screen> launcher = program.wait_for(shows_launcher);
        ASSERT_TRUE(launcher.has_value()) << program.log();
        ASSERT_TRUE(settle(*launcher)) << "the launcher holds still\n" << program.log();
    }

    // A point of the window by its fractions.
    std::pair<int, int> at(double fx, double fy) const {
        return {window.x + static_cast<int>(fx * window.width), window.y + static_cast<int>(fy * window.height)};
    }
    ScreenRect part(double fx, double fy, double fw, double fh) const {
        return {window.x + static_cast<int>(fx * window.width), window.y + static_cast<int>(fy * window.height),
                static_cast<int>(fw * window.width), static_cast<int>(fh * window.height)};
    }
    void click(std::pair<int, int> point) { program.click(point.first, point.second); }

    // Keeps the third of three reads in a row, from `from` on, between which the window holds
    // still: the server takes a frame in bands of rows, so one read can hold the top of a new frame
    // over the rest of the old one. The focused tab or choice pulses its text all the while.
    bool settle(const Screen& from) {
        Screen previous = from;
        int still_reads = 1;
        const int pulse = window.width * window.height / 200;
        const std::optional<Screen> still = program.wait_for([&](const Screen& screen) {
            still_reads = changes(previous, screen, window).first < pulse ? still_reads + 1 : 1;
            previous = screen;
            return still_reads >= 3;
        });
        if (still) {
            last = *still;
        }
        return still.has_value();
    }
    // Waits until at least `pixels` of `area` changed from the last screen, and keeps the screen
    // once the window holds still.
    bool changed(const ScreenRect& area, int pixels) {
        const Screen before = last;
        const std::optional<Screen> now =
            program.wait_for([&](const Screen& screen) { return changes(before, screen, area).first >= pixels; });
        return now && settle(*now) && changes(before, last, area).first >= pixels;
    }
    // Each wait asks for more than the pointer's hover can change, which a busy machine may draw
    // only after the click: the modal covers the whole window, a page the column of its options.
    bool area_changed(const ScreenRect& area, int share) { return changed(area, area.width * area.height / share); }

    // From the launcher, the configuration modal on one of its entries.
    void open_modal(double entry_y) {
        click(at(0.499, entry_y));
        ASSERT_TRUE(area_changed(window, 4)) << "the modal opens\n" << program.log();
    }
    void open_tab(double tab_x) {
        click(at(tab_x, 0.0956));
        ASSERT_TRUE(area_changed(part(0.05, 0.15, 0.4, 0.6), 20)) << "the tab's page\n" << program.log();
    }

    ProgramWindow program;
    Screen last;
    ScreenRect window;
};

TEST_F(MenusWindow, apply_clicked_on_its_text_then_each_arrow_key_leaves_the_program_running) {
    open_modal(0.567);  // Settings
    open_tab(0.1975);  // Graphics
    const ScreenRect footer = part(0.6, 0.84, 0.4, 0.16);
    const Screen before = last;
    click(at(0.078, 0.373));  // Aspect Ratio: Original, an edit that waits for Apply
    ASSERT_TRUE(changed(footer, 50)) << "Apply comes on\n" << program.log();
    // Apply is what changed in the footer; its middle is on its text.
    const ScreenRect apply = changes(before, last, footer).second;
    click({apply.x + apply.width / 2, apply.y + apply.height / 2});
    ASSERT_TRUE(changed(footer, 50)) << "Apply goes off once applied\n" << program.log();
    for (const char* key : {"Up", "Down", "Left", "Right"}) {
        program.key(key);
        program.xdotool("sleep 0.5");
        EXPECT_TRUE(program.running()) << key << "\n" << program.log();
    }
    EXPECT_EQ(program.log().find("nav children"), std::string::npos) << program.log();
}

// Under a window manager with a panel, as a user's desktop is; where none is installed the program
// starts on a bare display and the test skips.
class MenusOnDesktop : public MenusWindow {
protected:
    MenusOnDesktop() : MenusWindow({.desktop = testsupport::desktop_available()}) {}

    // The window mode graphics.json keeps; empty while there is none (or the file is being written).
    std::string stored_window_mode() const {
        std::ifstream file{program.folder() / "graphics.json"};
        const nlohmann::json stored = nlohmann::json::parse(file, nullptr, false);
        return stored.is_object() && stored.contains("wm_option") && stored["wm_option"].is_string()
                   ? stored["wm_option"].get<std::string>()
                   : "";
    }
    // What the window manager keeps of the window: whether it is fullscreen.
    std::optional<bool> shown_fullscreen(const std::string& id) const {
        const std::optional<std::string> state = program.on_display("xprop -id " + id + " _NET_WM_STATE");
        return state ? std::optional<bool>{state->find("_NET_WM_STATE_FULLSCREEN") != std::string::npos} : std::nullopt;
    }
};

TEST_F(MenusOnDesktop, the_window_mode_follows_the_key_and_the_window_managers_own_fullscreen) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "needs openbox, tint2, xprop and wmctrl";
    }
    open_modal(0.567);  // Settings
    open_tab(0.1975);   // Graphics, whose Window Mode row shows the mode
    const std::optional<std::string> id = program.find_window("Velorix Vantorized", "VelorixVantorized");
    ASSERT_TRUE(id.has_value()) << program.log();
    const std::string manager = "wmctrl -i -r " + *id + " -b ";
    struct Step {
        std::string command;  // empty: F11
        bool fullscreen;
    };
    // Each way in and out, so that each key press starts from a change the window manager made.
    const std::vector<Step> steps{
        {"", true},  {manager + "remove,fullscreen", false}, {"", true},
        {"", false}, {manager + "add,fullscreen", true},     {"", false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.command.empty()) {
            program.key("F11");
        } else {
            ASSERT_TRUE(program.on_display(step.command).has_value()) << step.command;
        }
        const std::string mode = step.fullscreen ? "Fullscreen" : "Windowed";
        const auto followed = [&] {
            if (shown_fullscreen(*id) != step.fullscreen || stored_window_mode() != mode) {
                return false;
            }
            // Out of fullscreen, the window is as large as it was, however it went in.
            const std::optional<ScreenRect> area = step.fullscreen ? window : program.window_area();
            return area && area->width == window.width && area->height == window.height;
        };
        EXPECT_TRUE(testsupport::wait_until(followed))
            << "step " << i << ": fullscreen " << shown_fullscreen(*id).value_or(false) << ", stored "
            << stored_window_mode() << ", width " << program.window_area().value_or(ScreenRect{}).width << "\n"
            << program.log();
        // A change that came back would turn the window over again.
        program.xdotool("sleep 1");
        EXPECT_TRUE(followed()) << "step " << i << " holds";
    }
}

// The hover that lights the choice takes the focus the click left on the General tab; Escape is
// the modal's close all the same, as its hint bar says.
TEST_F(MenusOnDesktop, escape_with_the_pointer_resting_on_a_choice_closes_the_settings) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "needs openbox, tint2, xprop and wmctrl";
    }
    open_modal(0.567);  // Settings
    // Traction Control: Off.
    const std::pair<int, int> off = at(0.06, 0.777);
    program.xdotool("mousemove " + std::to_string(off.first) + " " + std::to_string(off.second) + " sleep 0.5");
    ASSERT_FALSE(shows_launcher(program.screen())) << program.log();
    program.key("Escape");
    EXPECT_TRUE(program.wait_for(shows_launcher).has_value()) << "the settings close\n" << program.log();
}

// Dropped on the launcher before the Mods tab was ever shown: the drop opens the tab, which lists
// the mod beside its details.
TEST_F(MenusOnDesktop, a_mod_dropped_on_the_launcher_is_listed_when_the_mods_tab_opens) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "needs openbox, tint2, xprop and wmctrl";
    }
    const nlohmann::json manifest = {
        {"game_id", "velorix"}, {"id", "faster_menus"}, {"display_name", "Faster Menus"},
        {"version", "1.0.0"},   {"authors", {"Me"}},    {"minimum_vantor_version", "0.1.0"}};
    const std::filesystem::path mod = program.folder() / "downloads" / "faster_menus.nvm";
    std::filesystem::create_directories(mod.parent_path());
    std::ofstream{mod, std::ios::binary} << ziptest::as_text(ziptest::write_archive({{"mod.json", manifest.dump()}}));
    const std::pair<int, int> middle = at(0.5, 0.5);
    ASSERT_TRUE(program.drop_file(mod, middle.first, middle.second)) << program.log();
    // The details panel is a lighter surface than the list beneath its entries; with no mod listed
    // the page is all background.
    const auto listed = [&](const Screen& screen) {
        const std::pair<int, int> below_entries = at(0.15, 0.75);
        const Rgb background = screen.at(below_entries.first, below_entries.second);
        const ScreenRect panel = part(0.45, 0.35, 0.45, 0.35);
        return screen.count_near(background, 3, panel) < panel.width * panel.height / 2;
    };
    EXPECT_TRUE(program.wait_for(listed).has_value()) << program.log();
    EXPECT_TRUE(std::filesystem::exists(program.folder() / "mods" / "faster_menus.nvm"));
}

// Where on the screen the glyph of `code` lies, drawn from the font at `pixels` px as the UI
// draws it (light on dark): the share of the glyph's box that agrees with the screen at its best
// place in `area`.
double best_match(const Screen& screen, const ScreenRect& area, const std::string& font, char32_t code,
                  float pixels) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0) << font;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64.0f)), 72, 72);
    EXPECT_NE(FT_Get_Char_Index(face, code), 0u);
    FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    std::vector<bool> on(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            on[static_cast<std::size_t>(y) * w + x] = bitmap.buffer[y * bitmap.pitch + x] >= 128;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::vector<bool> lit(screen.pixels.size());
    for (std::size_t i = 0; i < lit.size(); ++i) {
        const Rgb& c = screen.pixels[i];
        lit[i] = (c.r + c.g + c.b) / 3 >= 110;
    }
    double best = 0.0;
    for (int oy = area.y; oy + h <= area.y + area.height; ++oy) {
        for (int ox = area.x; ox + w <= area.x + area.width; ++ox) {
            int agree = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    agree += on[static_cast<std::size_t>(y) * w + x] ==
                             lit[static_cast<std::size_t>(oy + y) * screen.width + ox + x];
                }
            }
            best = std::max(best, static_cast<double>(agree) / (w * h));
        }
    }
    return best;
}

// GTK's chooser of the mods stays in sight after a click beside it, and a second press of Install
// Mods brings it to the front, with the focus, in place of a second chooser.
TEST_F(MenusOnDesktop, the_mods_chooser_stays_above_the_window_and_a_second_install_press_brings_it_forward) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "needs openbox, tint2, xprop and wmctrl";
    }
    open_modal(0.636);                     // Mods
    const auto install = at(0.06, 0.892);  // Install Mods, at its left end, which the chooser leaves bare
    click(install);
    std::optional<std::string> chooser;
    ASSERT_TRUE(testsupport::wait_until([&] {
        return (chooser = program.find_window("Open Files", "VelorixVantorized")).has_value();
    })) << "the chooser opens\n"
        << program.log();
    EXPECT_TRUE(program.dialog_above_after_a_click_beside(*chooser, install.first, install.second));

    const auto active = [&] {
        // _NET_ACTIVE_WINDOW(WINDOW): window id # 0x600383
        const std::string text = program.on_display("xprop -root _NET_ACTIVE_WINDOW").value_or("");
        const std::size_t at = text.find("0x");
        return at != std::string::npos && std::stoul(text.substr(at), nullptr, 16) == std::stoul(*chooser, nullptr, 16);
    };
    click(install);
    EXPECT_TRUE(testsupport::wait_until(active)) << "the chooser has the focus";
    program.xdotool("sleep 1");
    const std::string shown = program.on_display("xdotool search --onlyvisible --name '^Open Files$'").value_or("");
    EXPECT_EQ(std::ranges::count(shown, '\n'), 1) << "one chooser";
}

TEST_F(MenusWindow, the_controls_page_and_the_hint_bar_show_the_prompt_fonts_glyphs) {
    open_modal(0.4956);  // Controls
    program.xdotool("sleep 1");
    const Screen screen = program.screen();
    const std::string font = (program.folder() / "assets" / "promptfont" / "promptfont.ttf").string();
    const float dp = static_cast<float>(window.height) / 1080.0f;
    // The hint bar's "Close:" and the glyph of its key, Escape, below the modal.
    const ScreenRect hints = part(0.0, 0.95, 0.3, 0.05);
    EXPECT_GT(best_match(screen, hints, font, U'\u242F', 20.0f * dp), 0.93);
    // The rows' binding buttons: the controller's A, the south face button.
    const ScreenRect rows = part(0.0, 0.08, 0.5, 0.75);
    EXPECT_GT(best_match(screen, rows, font, U'\u21A7', 32.0f * dp), 0.93);
    // A glyph nothing shows matches nowhere as well: the fourth paddle.
    EXPECT_LT(best_match(screen, rows, font, U'\u2279', 32.0f * dp), 0.9);
}

}  // namespace

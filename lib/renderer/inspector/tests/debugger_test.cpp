// The frame debugger on a headless Dear ImGui, over workloads built here: the panel's ranges,
// statistics, tints and selection, the free camera, picking, the texture replacement controls and
// the draw-call details, read back as the text Dear ImGui logs.

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <map>

#include "fake_debugger_textures.h"
#include "headless_imgui.h"
#include "platform/dialogs.h"
#include "testsupport/temp_dir.h"
#include "zorv/debugger_panel.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/presets.h"
#include "zorv/renderer_math.h"
#include "zorv/vi.h"

namespace Zorv {
namespace {

// Creates the first framebuffer pair on demand and adds to the last one, so a test need not set up
// a pair itself.
Projection& addProjection(Workload& workload, uint32_t type, uint32_t transformIndex = 0) {
    if (workload.framebufferPairCount == 0) appendReusing(workload.framebufferPairs, workload.framebufferPairCount);
    FramebufferPair& pair = workload.framebufferPairs[workload.framebufferPairCount - 1];
    return pair.projections[pair.addProjection(transformIndex, type)];
}

// Keeps three counts in step: the projection's, the workload's and the pair's. The pair counted is
// the last one, so the projection must belong to it.
DrawCall& addCall(Workload& workload, Projection& projection, const DrawCall& call = {}) {
    projection.addDrawCall(call);
    workload.drawCallCount++;
    workload.framebufferPairs[workload.framebufferPairCount - 1].drawCallCount++;
    return projection.drawCalls[projection.drawCallCount - 1];
}

// A screen triangle of three vertices of the rectangle vectors, at one depth.
void addScreenTriangle(Workload& workload, DrawCall& call, std::initializer_list<std::array<float, 2>> corners,
                       float depth) {
    // The start counts vertices, not floats, and each vertex has four: after one triangle the
    // vector holds 12 floats and the next start is 3. The vertices must therefore be appended
    // directly after this line.
    call.rectVertexStart = static_cast<uint32_t>(workload.drawData.rectPositions.size() / 4);
    call.triangleCount = 1;
    for (const auto& corner : corners) {
        workload.drawData.rectPositions.insert(workload.drawData.rectPositions.end(),
                                               {corner[0], corner[1], depth, 1.0f});
    }
}

// Every dialog closes at once with this path chosen.
void chooseAlways(const std::filesystem::path& path) {
    // The chooser is shared by all dialogs and outlives the test, so a test that sets it clears it
    // again with setChooser({}). It calls done before returning, so a result is ready as soon as
    // the dialog has been started.
    FileDialog::setChooser(
        [path](const platform::FileDialogOptions&, std::function<void(platform::FileDialogResult)> done) {
            platform::FileDialogResult result;
            result.accepted = true;
            result.paths.push_back(path);
            done(result);
        });
}

// Holds everything that Debugger::draw takes by reference, so selection, popups and pending
// dialogs carry over from one frame of a test to the next.
class DebuggerPanel : public HeadlessInspector {
protected:
    // The text the panel logs with every header and node open.
    std::string panelText() {
        std::string text;
        frame(
            [&] {
                // The argument is the depth to which Dear ImGui opens tree nodes by itself while
                // logging, which spares the tests from clicking them open.
                ImGui::LogToBuffer(100);
                drawPanel();
                // Copied before LogFinish, which empties the buffer.
                text = ImGui::GetCurrentContext()->LogBuffer.c_str();
                ImGui::LogFinish();
            },
            600.0f);
        return text;
    }

    // Passes no inspector in the tools; the pause test, which needs one for its keys, builds its
    // own.
    void drawPanel() {
        Debugger::Tools tools{&textures, &files, nullptr};
        debugger.draw(workload, vi, framebuffers, tools, key, createMod);
    }

    // GetID hashes with the current window and ID stack, so this must be called inside a frame, at
    // the place where the popups are looked up by name.
    Debugger::ReplaceContext replaceContext() {
        Debugger::ReplaceContext context{&textures, &files};
        context.directoryOnlyId = ImGui::GetID(context.directoryOnlyPopup);
        context.outdatedId = ImGui::GetID(context.outdatedPopup);
        context.errorId = ImGui::GetID(context.errorPopup);
        return context;
    }

    Debugger debugger;
    Workload workload;
    VI vi;
    FramebufferManager framebuffers;
    FakeTextures textures;
    DebuggerFiles files;
    DrawCallKey key;
    bool createMod = false;
};

// Both indices start out of range, and a single panel draw must bring them back even though there
// is nothing to show.
TEST_F(DebuggerPanel, a_workload_without_pairs_pulls_the_sliders_back_and_shows_empty_statistics) {
    debugger.viewFramebufferIndex = 3;
    debugger.viewDrawCallIndex = 7;
    const std::string text = panelText();
    EXPECT_EQ(debugger.viewFramebufferIndex, -1) << "the framebuffer slider runs from -1 to -1";
    EXPECT_EQ(debugger.viewDrawCallIndex, 0) << "the draw-call slider runs from -1 to 0";
    EXPECT_NE(text.find("Draw calls: 0"), std::string::npos) << text;
    EXPECT_NE(text.find("RDRAM Synchronizations: 0"), std::string::npos);

    // Without a projection the camera still turns on, with an identity view and a projection of
    // zeros.
    turnFreeCameraOn(debugger, workload);
    EXPECT_EQ(debugger.camera.enabled, 1);
    EXPECT_EQ(debugger.camera.view, Matrix4x4::identity()) << "no projection to start from";
    EXPECT_EQ(debugger.camera.projection, Matrix4x4{});
}

// Two toggles in one frame would cancel out and leave the debugger running, so the first half
// expects it paused. The second half shows that F4 still works without the button.
TEST_F(DebuggerPanel, the_pause_button_and_f4_in_one_frame_toggle_once) {
    const auto sdl = [&](SDL_Event event) { inspector->handleSdlEvent(event); };
    const auto drawWithKeys = [&] {
        frame([&] {
            Debugger::Tools tools{&textures, &files, inspector.get()};
            debugger.draw(workload, vi, framebuffers, tools, key, createMod);
        });
    };
    SDL_Event button{};
    button.button.windowID = SDL_GetWindowID(window);
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = 20;
    button.button.y = 36;  // on "Pause (F4)", the panel's first item, under the title bar
    SDL_Event f4{};
    f4.key.keysym.scancode = SDL_SCANCODE_F4;

    // The pointer gets a frame of its own first, so that the button is already hovered when the
    // press arrives.
    sdl(mouseMotion(20, 36));
    drawWithKeys();
    button.type = SDL_MOUSEBUTTONDOWN;
    sdl(button);
    drawWithKeys();
    // A Dear ImGui button acts on release, so the release, not the press, has to share its frame
    // with F4.
    button.type = SDL_MOUSEBUTTONUP;
    sdl(button);
    f4.type = SDL_KEYDOWN;
    sdl(f4);
    drawWithKeys();
    EXPECT_TRUE(debugger.paused);

    // The key is released for a frame, so that the next key down is a new press and not the old
    // one held.
    f4.type = SDL_KEYUP;
    sdl(f4);
    drawWithKeys();
    f4.type = SDL_KEYDOWN;
    sdl(f4);
    drawWithKeys();
    EXPECT_FALSE(debugger.paused) << "F4 alone toggles";
}

// Checks how an index in a warning is turned into a draw call, both for ranges that are disjoint
// and for ranges that overlap.
TEST_F(DebuggerPanel, warnings_select_the_last_call_whose_range_holds_their_index) {
    Projection& projection = addProjection(workload, projectionTypeRectangle);
    for (uint32_t c = 0; c < 3; c++) {
        DrawCall call;
        // Call c holds loads 2c and 2c + 1, so load 3 belongs to call 1 alone. Its tiles are c and
        // c + 1, so tile 1 lies in calls 0 and 1, and the later call is expected.
        call.loadIndex = 2 * c;
        call.loadCount = 2;
        call.tileIndex = c;
        call.tileCount = 2;  // calls 0 and 1 share tile 1
        addCall(workload, projection, call);
    }
    struct Case {
        DrawWarning warning;
        bool pending;
        uint32_t call;
        int32_t load;
        int32_t tile;
    };
    // The loads end at 5, so index 9 matches no call and must leave the selection untouched, with
    // -1 for load and tile.
    const Case cases[] = {
        {{DrawWarning::kindLoadOperation, "outside", 9}, false, 0, -1, -1},
        {{DrawWarning::kindLoadOperation, "load", 3}, true, 1, 3, -1},
        {{DrawWarning::kindTextureTile, "shared tile", 1}, true, 1, -1, 1},
        {{DrawWarning::kindDrawCall, "call", 0, 0, 0, 2}, true, 2, -1, -1},
    };
    for (const Case& c : cases) {
        // A new debugger for each case, so that a selection left by the previous case cannot pass
        // for this one's.
        Debugger fresh;
        selectWarning(fresh, workload, c.warning);
        EXPECT_EQ(fresh.selectionPending, c.pending) << c.warning.message;
        EXPECT_EQ(fresh.selected.callIndex, c.call) << c.warning.message;
        EXPECT_EQ(fresh.selectedLoadIndex, c.load) << c.warning.message;
        EXPECT_EQ(fresh.selectedTileIndex, c.tile) << c.warning.message;
    }
}

TEST_F(DebuggerPanel, tints_take_fixed_colours_and_the_checkboxes_off_clear_all_but_the_hovered_call) {
    EXPECT_EQ(DebuggerTint::hovered(), 0xFF00FF80u);
    uint32_t state = 0;
    // Pins the state that the generator reaches from 0 in one step, so a change of its constants
    // fails here.
    Math::nextRandomFloat(state);
    EXPECT_EQ(state, 1013904223u);
    EXPECT_EQ(DebuggerTint::transformGroup(77, 0), DebuggerTint::transformGroup(77, 5)) << "seeded by the group";
    // For the group 0xFFFFFFFF the second argument decides the tint: 5 gives the same tint twice,
    // 5 and 6 give different ones. For group 77 above it makes no difference.
    EXPECT_EQ(DebuggerTint::transformGroup(0xFFFFFFFF, 5), DebuggerTint::transformGroup(0xFFFFFFFF, 5));
    EXPECT_NE(DebuggerTint::transformGroup(0xFFFFFFFF, 5), DebuggerTint::transformGroup(0xFFFFFFFF, 6));
    EXPECT_EQ(DebuggerTint::transformGroup(0, 5), DebuggerTint::nativeSamplers(0, 0)) << "both grey";

    Projection& projection = addProjection(workload, projectionTypePerspective);
    // Each call starts with a leftover colour, so a zero afterwards proves that the panel cleared
    // it.
    for (int c = 0; c < 3; c++) addCall(workload, projection).highlightColor = 123;
    // The indices are pair, projection and call, so only the middle call is hovered.
    debugger.hovered = {0, 0, 1};
    panelText();
    EXPECT_EQ(projection.drawCalls[0].highlightColor, 0u);
    EXPECT_EQ(projection.drawCalls[1].highlightColor, 123u) << "the hovered call keeps the popup's colour";
    EXPECT_EQ(projection.drawCalls[2].highlightColor, 0u);
}

// Builds a projection by hand from known values and expects the camera to recover them from the
// matrix alone.
TEST(DebuggerCamera, starts_from_the_planes_and_field_of_view_of_a_perspective_projection) {
    // glm::perspective(0.9, 4 / 3, 2, 500), right-handed with depth -1 to 1, column by column.
    const float n = 2.0f, f = 500.0f, fovY = 0.9f, aspect = 4.0f / 3.0f;
    const float t = std::tan(fovY / 2.0f);
    Workload workload;
    // The projection added below uses transform index 0, which refers to the single view and
    // projection matrices set here.
    workload.drawData.viewTransforms = {Matrix4x4::identity()};
    Matrix4x4 projection;
    projection[0][0] = 1.0f / (aspect * t);
    projection[1][1] = 1.0f / t;
    // Both planes can be recovered from this element and [3][2]. Here they are about -1.00803 and
    // -4.01606: the second divided by the first minus 1 gives 2, and divided by the first plus 1
    // gives 500.
    projection[2][2] = -(f + n) / (f - n);
    projection[2][3] = -1.0f;
    projection[3][2] = -(2.0f * f * n) / (f - n);
    workload.drawData.projTransforms = {projection};
    addProjection(workload, projectionTypePerspective);
    Debugger debugger;
    EXPECT_NEAR(debugger.startFreeCamera(workload, 0, 0), fovY, 1e-4);
    EXPECT_EQ(debugger.camera.enabled, 1);
    EXPECT_NEAR(debugger.camera.nearPlane, n, 1e-4);
    // Relative: the far plane comes from a difference of two floats near 1.
    EXPECT_NEAR(debugger.camera.farPlane, f, f * 1e-4);
    EXPECT_NEAR(debugger.camera.fovY, fovY, 1e-4);
}

using DebuggerCameraSteps = HeadlessInspector;

// The expected values follow the share of the window that the mouse crossed, times 199.8. The full
// width gives 199.8 on X, and 150 of 600 pixels down gives -49.95 on Y. With Ctrl the two shares
// add up along Z: 0.1 and -0.1 cancel, while 0.1 and 0.1 give 39.96, and holding Alt as well
// changes nothing.
TEST_F(DebuggerCameraSteps, pans_dollies_and_ignores_drags_over_inspector_windows) {
    struct Case {
        const char* name;
        bool ctrl;
        bool alt;
        bool overWindow;
        int32_t dx;
        int32_t dy;
        Vector3 translation;
    };
    const Case cases[] = {
        {"pan across the full width", false, false, false, 800, 0, {199.8f, 0.0f, 0.0f}},
        {"pan down a quarter height", false, false, false, 0, 150, {0.0f, -49.95f, 0.0f}},
        {"ctrl motions that cancel", true, false, false, 80, -60, {0.0f, 0.0f, 0.0f}},
        {"ctrl before alt", true, true, false, 80, 60, {0.0f, 0.0f, 39.96f}},
        {"over an inspector window", false, false, true, 800, 0, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Debugger::Camera camera;
        camera.enabled = 1;
        camera.inverseView = Matrix4x4::identity();
        int32_t previous[2] = {100, 100};
        const int32_t current[2] = {100 + c.dx, 100 + c.dy};
        const int32_t size[2] = {800, 600};
        inspector->newFrame();
        // Set after newFrame, because Dear ImGui works out WantCaptureMouse anew when a frame
        // begins.
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[ImGuiMouseButton_Middle] = true;
        io.KeyCtrl = c.ctrl;
        io.KeyAlt = c.alt;
        io.WantCaptureMouse = c.overWindow;
        Debugger::updateCamera(previous, camera, current, size);
        // Put back before the frame ends, since Dear ImGui can assert at that point that the
        // modifiers have not changed since the frame began.
        io.KeyCtrl = io.KeyAlt = false;
        inspector->endFrame();
        EXPECT_NEAR(camera.view[3][0], c.translation.x, 1e-3) << c.name;
        EXPECT_NEAR(camera.view[3][1], c.translation.y, 1e-3) << c.name;
        EXPECT_NEAR(camera.view[3][2], c.translation.z, 1e-3) << c.name;
        EXPECT_EQ(previous[0], current[0]) << c.name << ": the mouse is followed whatever happened";
    }
}

// Five calls are candidates at (10, 10) and three must be listed. The flat triangle has no area
// and the deep one has a depth of 1.5, so both are left out, and the call with two identical
// triangles appears only once.
TEST_F(DebuggerPanel, picking_lists_each_call_under_the_point_once_later_rectangles_first) {
    Projection& rectangles = addProjection(workload, projectionTypeRectangle);
    DrawCall first;
    first.rect = {0, 0, 40, 40};  // quarter pixels: 0 to 10
    addCall(workload, rectangles, first);
    DrawCall second;
    // Also in quarter pixels: 5 to 20 on both axes, so the point lies well inside.
    second.rect = {20, 20, 80, 80};
    addCall(workload, rectangles, second);
    Projection& triangles = addProjection(workload, projectionTypeTriangle);
    DrawCall& flat = addCall(workload, triangles);
    addScreenTriangle(workload, flat, {{0, 0}, {20, 0}, {40, 0}}, 0.5f);  // zero area
    DrawCall& deep = addCall(workload, triangles);
    addScreenTriangle(workload, deep, {{0, 0}, {20, 0}, {0, 20}}, 1.5f);  // beyond the far plane
    DrawCall& twice = addCall(workload, triangles);
    // Written out instead of using addScreenTriangle, which makes a call of exactly one triangle.
    twice.rectVertexStart = static_cast<uint32_t>(workload.drawData.rectPositions.size() / 4);
    twice.triangleCount = 2;
    for (int i = 0; i < 2; i++) {
        for (const auto& corner : {std::array{0.0f, 0.0f}, std::array{20.0f, 0.0f}, std::array{0.0f, 20.0f}}) {
            workload.drawData.rectPositions.insert(workload.drawData.rectPositions.end(),
                                                   {corner[0], corner[1], 0.25f, 1.0f});
        }
    }

    frame([&] {
        debugger.pickDrawCalls(workload, 10.0f, 10.0f);  // on the first rectangle's right edge
        EXPECT_TRUE(ImGui::IsPopupOpen("##popupCallindices"));
    });
    // The last call drawn comes first. The point lies on the long edge of the triangle, where x +
    // y = 20, and on the corner of the first rectangle, so edges count as hits.
    const std::vector<Debugger::CallIndices> expected = {{0, 1, 2}, {0, 0, 1}, {0, 0, 0}};
    EXPECT_EQ(debugger.popupCallIndices, expected);

    frame([&] { debugger.pickDrawCalls(workload, 100.0f, 100.0f); });
    EXPECT_EQ(debugger.popupCallIndices, expected) << "a miss leaves the list";
}

// Covers the life of the popup's list: entries that cannot be drawn stay in it while the popup is
// open, and closing the popup empties it.
TEST_F(DebuggerPanel, the_popup_names_each_entry_and_keeps_those_a_newer_workload_lacks) {
    // These two make the perspective projection number 2, which shows that the label counts
    // projections of every type and not those of its own type.
    for (int j = 0; j < 2; j++) addProjection(workload, projectionTypeOrthographic);
    Projection& perspective = addProjection(workload, projectionTypePerspective);
    for (int c = 0; c < 16; c++) addCall(workload, perspective);
    EXPECT_EQ(drawCallLabel(workload, {0, 2, 15}), "Framebuffers #0 - Perspective #2 - Call #15");
    // Only the first entry exists. The second is one past the last of the 16 calls, and the third
    // names a pair that the workload does not have.
    debugger.popupCallIndices = {{0, 2, 15}, {0, 2, 16}, {3, 0, 0}};
    // The popup is opened in the first frame and must still be open, with its list intact, in the
    // second.
    for (int i = 0; i < 2; i++) {
        frame([&] {
            if (i == 0) ImGui::OpenPopup("##popupCallindices");
            EXPECT_FALSE(debugger.drawCallPopup(workload));
        });
    }
    EXPECT_EQ(debugger.popupCallIndices.size(), 3u) << "skipped while drawing, kept in the list";
    frame([&] {
        // Without a reference window this closes every open popup, so the call after it finds its
        // own popup closed.
        ImGui::ClosePopupsOverWindow(nullptr, false);
        debugger.drawCallPopup(workload);
    });
    EXPECT_TRUE(debugger.popupCallIndices.empty()) << "a closed popup empties the list";
}

// Versions 5 and 4 stand on either side of the limit in requestTextureReplacement, and the
// directory case uses version 5 so that only the directory can be the reason.
TEST_F(DebuggerPanel, replace_opens_the_popup_that_says_why_or_asks_for_a_file) {
    struct Case {
        bool single;
        uint32_t version;
        const char* popup;  // null: the dialog is requested
    };
    for (const Case& c :
         {Case{true, 5, nullptr}, Case{false, 5, "Replace directory only"}, Case{true, 4, "Replace outdated"}}) {
        textures.single = c.single;
        textures.version = c.version;
        // A requested dialog is not started here and stays busy, so each case gets its own files
        // object.
        DebuggerFiles fresh;
        frame([&] {
            Debugger::ReplaceContext context = replaceContext();
            context.files = &fresh;
            requestTextureReplacement(context, 1, 2);
            EXPECT_EQ(ImGui::IsPopupOpen(c.popup != nullptr ? c.popup : "Replace directory only"), c.popup != nullptr)
                << c.version;
        });
        // Exactly one of the two must happen: a popup opens or a file is asked for.
        EXPECT_EQ(fresh.busy(), c.popup == nullptr) << c.version;
    }

    std::string text;
    frame([&] {
        Debugger::ReplaceContext context = replaceContext();
        ImGui::LogToBuffer();
        Debugger::drawTextureReplacement(context, 1, 0);
        text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
    });
    EXPECT_NE(text.find("Hash: 0x0000000000000001"), std::string::npos) << text;
}

TEST_F(DebuggerPanel, a_chosen_file_is_added_by_its_path_in_the_pack_or_refused) {
    const testsupport::TempDir folder;
    const std::filesystem::path pack = folder / "pack";
    EXPECT_EQ(replacementRelativePath(pack, pack / "textures" / "a.png"), "textures/a.png");
    // A file outside the pack is expressed with ".." and accepted; only an empty relative path
    // counts as a refusal.
    EXPECT_EQ(replacementRelativePath(pack, folder / "other" / "a.png"), "../other/a.png");

    const std::filesystem::path chosen = folder / "other" / "a.png";
    chooseAlways(chosen);
    // The absolute path of the chosen file has no form relative to an empty directory, so the
    // second pair is the refused one.
    for (const auto& [packDirectory, accepted] : {std::pair{pack, true}, std::pair{std::filesystem::path(), false}}) {
        textures.pack = packDirectory;
        files.requestReplacement(0xAB, 2);
        // The request only records what is wanted. The dialog runs here, and the chooser answers
        // at once, so applyResult finds a result on the next line.
        files.startRequested();
        EXPECT_EQ(files.applyResult(textures), accepted) << packDirectory;
    }
    FileDialog::setChooser({});
    ASSERT_EQ(textures.added.size(), 1u) << "an empty relative path adds nothing";
    EXPECT_EQ(textures.added[0].path, "../other/a.png");
    EXPECT_EQ(textures.added[0].hash, 0xABu);
    EXPECT_EQ(textures.added[0].shift, 2);

    // The next panel draw shows the refusal.
    textures.pack.clear();
    // The chooser may be set after the request, because it is not consulted until startRequested.
    files.requestReplacement(0xAB, 2);
    chooseAlways(chosen);
    files.startRequested();
    FileDialog::setChooser({});
    // Checked just before the draw, so that the popup found afterwards can only come from it.
    EXPECT_EQ(ImGui::GetTopMostPopupModal(), nullptr);
    panelText();
    EXPECT_NE(ImGui::GetTopMostPopupModal(), nullptr) << "the error popup";
}

TEST_F(DebuggerPanel, dump_tmem_saves_the_bytes_of_a_cached_texture_and_nothing_else) {
    const testsupport::TempDir folder;
    const std::filesystem::path saved = folder / "tmem.bin";
    // The bytes are picked to expose a text path: the zero would end a C string, and the 0x0A
    // would gain a 0x0D before it if written in text mode on Windows.
    textures.tmem[7] = {0x00, 0x0A, 0xFF, 0x0D};
    chooseAlways(saved);
    Debugger::ReplaceContext context{&textures, &files};
    // Only hash 7 has bytes, so hash 8 takes the branch that requests no dialog.
    requestTMEMDump(context, 8, 0);
    EXPECT_FALSE(files.busy()) << "a texture the cache lacks asks for no file";
    requestTMEMDump(context, 7, 0);
    files.startRequested();
    EXPECT_TRUE(files.applyResult(textures));
    FileDialog::setChooser({});
    // The length is given because the first byte is zero, and a string made from the literal alone
    // would be empty.
    EXPECT_EQ(testsupport::read_file(saved), std::string("\x00\x0A\xFF\x0D", 4)) << "the bytes as they are";
}

TEST_F(DebuggerPanel, draw_call_details_show_the_lines_of_their_records) {
    Projection& projection = addProjection(workload, projectionTypeRectangle);
    workload.framebufferPairs[0].flushReason = flushReasonEndOfFrame;
    DrawCall call;
    // As a signed 16-bit number this is -1024. Widened to 32 bits and printed unsigned it reads
    // 4294966272, and divided by 1024 it is the -1.000000 in brackets.
    call.dsdx = static_cast<int16_t>(0xFC00);
    // Two 16-bit colours of five bits each for red, green and blue and one for alpha. The upper
    // half, 0xF801, has red 31 and alpha 1; the lower, 0x07C1, has green 31 and alpha 1.
    call.fillColor = 0xF801'07C1;  // red on even pixels, green on odd ones
    call.tileIndex = 0;
    call.tileCount = 2;
    addCall(workload, projection, call);
    workload.drawData.callTiles.resize(2);
    // Tile 0 keeps its default bounds, so the panel must leave out its texcoord lines; this is why
    // the counts below expect one.
    workload.drawData.callTiles[1].minS = 3;
    workload.drawData.callTiles[1].maxS = 9;
    workload.drawData.callTiles[1].minT = 4;
    workload.drawData.callTiles[1].maxT = 8;

    // The selection opens the pair, projection and call headers; the log opens every node.
    const auto openCall = [&] {
        debugger.selected = {0, 0, 0};
        debugger.selectionPending = true;
        return panelText();
    };
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    };
    std::string text = openCall();
    EXPECT_NE(text.find("Dsdx: 4294966272 (-1.000000)"), std::string::npos) << text;
    EXPECT_NE(text.find("All display lists were processed."), std::string::npos);
    EXPECT_NE(text.find("Fill word: 0xF80107C1"), std::string::npos) << text;
    EXPECT_NE(text.find("Fill color (even pixels): 1.000000 0.000000 0.000000 1.000000"), std::string::npos);
    EXPECT_NE(text.find("Fill color (odd pixels): 0.000000 1.000000 0.000000 1.000000"), std::string::npos);
    EXPECT_EQ(count(text, "Min Texcoord: 3 4"), 1u) << "only the tile with bounds";
    EXPECT_EQ(count(text, "Min Texcoord"), 1u);
    // Cut off here so that the searches below see only the blender's part. If the heading were
    // absent, substr would throw and the test would fail.
    const std::string blender = text.substr(text.find("Blender cycles used"));
    EXPECT_NE(blender.find("Blender cycles computed: 0"), std::string::npos);
    // No cycle is computed, so no blend formula with its division may be printed.
    EXPECT_EQ(blender.find(" / ("), std::string::npos);

    // With this bit set, the same call must report one computed cycle and print one formula.
    projection.drawCalls[0].omL = 1u << 14;  // force blender
    text = openCall();
    const std::string forced = text.substr(text.find("Blender cycles used"));
    EXPECT_NE(forced.find("Blender cycles computed: 1"), std::string::npos);
    EXPECT_EQ(count(forced, " / ("), 1u);
    // The position in the text tells the cycle: a formula before the heading of cycle 1 belongs to
    // cycle 0.
    EXPECT_LT(forced.find(" / ("), forced.find("Cycle #1:")) << "on cycle 0";
}

}  // namespace
}  // namespace Zorv

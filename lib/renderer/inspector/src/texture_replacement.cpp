// The texture replacement controls of the debugger: a texture's hash, "Replace" through a file
// of the loaded pack, "Copy hash", and the shift and operation of its database entry. Also the
// debugger's one file dialog, whose path the next panel draw applies.

#include <imgui.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "debugger_internal.h"

namespace Zorv {

// Only an error or an empty result refuses the file. One beside the pack directory still gets a
// path, such as "../other/a.png".
std::string replacementRelativePath(const std::filesystem::path& packDirectory, const std::filesystem::path& chosen) {
    std::error_code error;
    // Both made weakly canonical; another root gives an empty path.
    const std::filesystem::path relative = std::filesystem::relative(chosen, packDirectory, error);
    if (error || relative.empty()) return {};
    // The generic form has forward slashes on Windows too. The text is UTF-8 in char8_t, which
    // does not convert to std::string, so it is copied byte by byte.
    const std::u8string text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The hash and shift wait in members until applyResult uses them. The busy test comes first,
// because a second request would otherwise change the values that belong to the dialog still
// pending; that request is dropped.
void DebuggerFiles::requestReplacement(uint64_t replacedHash, int32_t replacementShift) {
    if (dialog.busy()) return;
    hash = replacedHash;
    shift = replacementShift;
    dialog.request(FileDialog::Kind::OpenFile, {FileDialogFilter("Image Files", "dds,png")},
                   static_cast<uint32_t>(Purpose::Replace));
}

// Takes the contents now and writes them only in applyResult, so the caller's source may change
// while the dialog is open. A request made while another is pending is dropped along with its
// contents.
void DebuggerFiles::requestSave(std::string savedContents, bool savedBinary) {
    if (dialog.busy()) return;
    contents = std::move(savedContents);
    // Also picks the open mode in applyResult: text mode on Windows expands line feeds, which
    // would corrupt a binary dump.
    binary = savedBinary;
    dialog.request(FileDialog::Kind::SaveFile,
                   {binary ? FileDialogFilter("BIN Files", "bin") : FileDialogFilter("HLSL", "hlsl")},
                   static_cast<uint32_t>(Purpose::Save));
}

// False means one thing: the chosen replacement has no path relative to the pack, which the caller
// can show as an error. No result yet, a cancelled dialog and a save all return true.
bool DebuggerFiles::applyResult(DebuggerTextures& textures) {
    std::optional<FileDialog::DeferredDialog::Result> result = dialog.takeResult();
    // A cancelled dialog does nothing.
    if (!result.has_value() || result->path.empty()) return true;
    const std::filesystem::path path(result->path);
    // The purpose travels with the request through the dialog, so the result itself tells which of
    // the pending members apply.
    if (static_cast<Purpose>(result->purpose) == Purpose::Save) {
        // A file that cannot be opened is skipped, as is a failed write.
        std::ofstream file(path, binary ? std::ios::binary | std::ios::trunc : std::ios::trunc);
        if (file) file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        contents.clear();
        return true;
    }
    // The pack directory is read now, not when the dialog was requested, so the path fits the pack
    // loaded at this moment.
    const std::string relative = replacementRelativePath(textures.packDirectory(), path);
    if (relative.empty()) return false;
    textures.addReplacement(hash, relative, shift);
    return true;
}

// Draws whichever of the three popups is open. It must run under the ID stack from which the
// context's ids were taken, or the names here would not match the popups opened by those ids.
void drawReplacementPopups(const Debugger::ReplaceContext& context) {
    const struct {
        const char* name;
        const char* message;
        const char* button;
    } popups[] = {
        {context.errorPopup, "The texture must be relative to the current texture pack's directory.",
         "Close##replaceError"},
        {context.outdatedPopup,
         "The texture database must be upgraded before being able to do manual replacements (use the texture hasher "
         "tool).",
         "Close##replaceOutdated"},
        {context.directoryOnlyPopup, "Textures can only be replaced when loading a texture pack as a single directory.",
         "Close##replaceDirectoryOnly"},
    };
    for (const auto& popup : popups) {
        // EndPopup may be called only after BeginPopupModal has returned true, so a closed popup
        // is skipped entirely.
        if (!ImGui::BeginPopupModal(popup.name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) continue;
        ImGui::TextUnformatted(popup.message);
        if (ImGui::Button(popup.button)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// A texture without bytes opens no dialog. The string is only a container here: built from a
// range, it keeps zero bytes.
void requestTMEMDump(Debugger::ReplaceContext& context, uint64_t hash, uint64_t submissionFrame) {
    std::optional<std::vector<uint8_t>> bytes = context.textures->tmemBytes(hash, submissionFrame);
    if (bytes.has_value()) context.files->requestSave(std::string(bytes->begin(), bytes->end()), true);
}

// The directory test comes first, so a pack that fails both tests reports the directory. A version
// of 5 or more gets the file dialog, 4 or less the popup.
void requestTextureReplacement(Debugger::ReplaceContext& context, uint64_t hash, int32_t defaultShift) {
    if (!context.textures->singleDirectory()) {
        // Opened by an id taken beforehand, because a name would be hashed with the ID stack of
        // wherever the button was drawn.
        ImGui::OpenPopup(context.directoryOnlyId);
    } else if (context.textures->hashVersion() > 4) {
        context.files->requestReplacement(hash, defaultShift);
    } else {
        // Hashes of older databases name other textures than this renderer's.
        ImGui::OpenPopup(context.outdatedId);
    }
}

void Debugger::drawTextureReplacement(ReplaceContext& context, uint64_t hash, int32_t defaultShift) {
    // Sixteen digits with leading zeros: hash 1 becomes 0000000000000001. The prefix is only in
    // the label, so "Copy hash" copies the bare digits.
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%016" PRIx64, hash);
    ImGui::Text("Hash: 0x%s", text.data());
    ImGui::SameLine();
    DebuggerTextures& textures = *context.textures;
    const bool singleDirectory = textures.singleDirectory();
    if (ImGui::Button("Replace")) requestTextureReplacement(context, hash, defaultShift);
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) ImGui::SetClipboardText(text.data());

    const std::optional<DebuggerTextures::Entry> entry = textures.findEntry(hash);
    // Without a database entry there is no shift or operation to edit.
    if (!entry.has_value()) return;
    // Outside a single directory the values stay visible but cannot be changed; the text at the
    // end says why.
    ImGui::BeginDisabled(!singleDirectory);
    ImGui::Text("Replacement: %s", entry->relativePath.c_str());
    // The position in the list is the stored value, here and in the operations, so the order of
    // the names must follow the entry's values.
    static constexpr const char* shifts[] = {"None", "Half", "Auto"};
    static constexpr const char* operations[] = {"Preload", "Stream", "Stall", "Auto"};
    int shift = static_cast<int>(entry->shift);
    if (ImGui::Combo("Shift", &shift, shifts, 3)) textures.setReplacementShift(hash, static_cast<uint32_t>(shift));
    int operation = static_cast<int>(entry->operation);
    if (ImGui::Combo("Operation", &operation, operations, 4)) {
        textures.setReplacementOperation(hash, static_cast<uint32_t>(operation));
    }
    ImGui::EndDisabled();
    if (!singleDirectory) {
        ImGui::TextUnformatted("Properties can only be edited when loading a texture pack as a single directory.");
    }
}

}  // namespace Zorv

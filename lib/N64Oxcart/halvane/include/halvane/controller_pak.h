#pragma once

// The game's controller-pak calls, served from one 32 KiB image per port in the console's pak
// layout, kept in memory and mirrored to "controller_pak_<port + 1>.mpk" beside the save file.
// Each has the signature of a translated function; v0 is the console's pak code.

#include <cstdint>
#include <filesystem>

#include "vantor/register_context.h"

namespace halvane::pak {

inline constexpr std::size_t image_size = 32768;
inline constexpr std::int32_t result_ok = 0;
inline constexpr std::int32_t result_no_pak = 1;
inline constexpr std::int32_t result_invalid = 5;  // invalid argument or note not found
inline constexpr std::int32_t result_pak_full = 7;
inline constexpr std::int32_t result_note_table_full = 8;
inline constexpr std::int32_t result_note_exists = 9;

// The image file of a port (0..3), in the folder of the current save file.
std::filesystem::path get_pak_file_path(std::uint32_t port);

}  // namespace halvane::pak

void osPfsInitPak_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsRepairId_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsFreeBlocks_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsNumFiles_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsFindFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsAllocateFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsDeleteFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsReadWriteFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osPfsFileState_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);

#pragma once

// The program's names, its version text and the start-up that `main` runs.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantor {

inline constexpr std::string_view program_display_name = "Velorix Vantorized";
inline constexpr std::string_view program_id = "VelorixVantorized";
inline constexpr std::string_view project_version_text = "0.1.0";
inline constexpr std::string_view log_file_name = "VelorixVantorized.log";
// In the data folder, locked by the copy of the program that uses the folder.
inline constexpr std::string_view lock_file_name = "VelorixVantorized.lock";
inline constexpr std::string_view controller_db_file_name = "vantorcontrollerdb.txt";
// The mappings file is read whole and handed to SDL; the largest collection of mappings there is
// (SDL's community database) holds under a megabyte.
inline constexpr std::size_t max_controller_db_size = std::size_t{4} << 20;
inline constexpr std::uint32_t audio_output_rate = 48000;

// The whole life of the process: prepares it, runs the runtime and returns the exit status.
int run_program();

}  // namespace vantor

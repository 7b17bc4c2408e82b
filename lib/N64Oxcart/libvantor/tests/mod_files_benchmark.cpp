// The mod files read at game start: a BPS patch over a 64 MiB ROM image, mostly copies of the
// source or mostly copies of the target written so far (a quarter of them overlapping runs),
// against a plain copy of 64 MiB; and a symbol file with 50,000 relocations.

#include <benchmark/benchmark.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "testsupport/bps_writer.h"
#include "testsupport/symbol_file_writer.h"
#include "vantor/mods/rom_patch.h"
#include "vantor/mods/symbol_file.h"

namespace {

using testsupport::BpsWriter;

constexpr std::size_t image_size = std::size_t{64} << 20;

std::vector<std::uint8_t> pseudo_random(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

struct PatchCase {
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> patch;
};

// The target is the source's 4 KiB blocks in another order.
PatchCase source_copy_heavy() {
    constexpr std::size_t block = 4096;
    constexpr std::size_t blocks = image_size / block;
    PatchCase c{pseudo_random(image_size, 1), {}};
    std::vector<std::uint8_t> target(image_size);
    BpsWriter writer{image_size, image_size};
    std::int64_t position = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
        const auto from = static_cast<std::int64_t>((i * 7919 % blocks) * block);
        writer.source_copy(from - position, block);
        std::memcpy(target.data() + i * block, c.source.data() + from, block);
        position = from + static_cast<std::int64_t>(block);
    }
    c.patch = writer.finish(c.source, target);
    return c;
}

// After a first 64 KiB read from the patch, each 64 KiB block copies an earlier one, and every
// fourth is 16 new bytes repeated by an overlapping copy.
PatchCase target_copy_heavy() {
    constexpr std::size_t block = std::size_t{64} << 10;
    constexpr std::size_t blocks = image_size / block;
    constexpr std::size_t run_period = 16;
    PatchCase c{pseudo_random(image_size, 2), {}};
    std::vector<std::uint8_t> target = pseudo_random(image_size, 3);
    BpsWriter writer{image_size, image_size};
    writer.target_read(std::span{target}.first(block));
    std::int64_t position = 0;
    for (std::size_t i = 1; i < blocks; ++i) {
        std::uint8_t* const out = target.data() + i * block;
        const auto start = static_cast<std::int64_t>(i * block);
        if (i % 4 == 0) {
            writer.target_read(std::span{out, run_period}).target_copy(start - position, block - run_period);
            for (std::size_t k = run_period; k < block; ++k) {
                out[k] = out[k - run_period];
            }
            position = start + static_cast<std::int64_t>(block - run_period);
        } else {
            const auto from = static_cast<std::int64_t>((i * 2654435761u % i) * block);
            writer.target_copy(from - position, block);
            std::memcpy(out, target.data() + from, block);
            position = from + static_cast<std::int64_t>(block);
        }
    }
    c.patch = writer.finish(c.source, target);
    return c;
}

void apply(benchmark::State& state, const PatchCase& c) {
    for (auto _ : state) {
        std::vector<std::uint8_t> result;
        if (vantor::mods::apply_bps_patch(c.source, c.patch, result) != vantor::mods::BpsResult::Applied) {
            state.SkipWithError("the patch was refused");
            break;
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

void bps_source_copies_64_mib(benchmark::State& state) {
    static const PatchCase c = source_copy_heavy();
    apply(state, c);
}
BENCHMARK(bps_source_copies_64_mib)->Unit(benchmark::kMillisecond);

void bps_target_copies_64_mib(benchmark::State& state) {
    static const PatchCase c = target_copy_heavy();
    apply(state, c);
}
BENCHMARK(bps_target_copies_64_mib)->Unit(benchmark::kMillisecond);

// What the patcher is measured against: one copy of the image into a new buffer.
void memcpy_64_mib(benchmark::State& state) {
    static const std::vector<std::uint8_t> source = pseudo_random(image_size, 4);
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(image_size);
        std::memcpy(copy.data(), source.data(), image_size);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}
BENCHMARK(memcpy_64_mib)->Unit(benchmark::kMillisecond);

// 1000 functions of 64 bytes, 50 relocations each: to the mod's own section, a game section and
// its imports in turn.
void symbol_file_of_50000_relocations(benchmark::State& state) {
    constexpr std::uint32_t functions = 1000;
    constexpr std::uint32_t function_size = 64;
    testsupport::SymbolFile file;
    testsupport::SymbolSection& section = file.sections.emplace_back();
    section.vram = 0x80000000u;
    section.size = functions * function_size;
    for (std::uint32_t i = 0; i < functions; ++i) {
        section.functions.push_back({i * function_size, function_size});
    }
    for (std::uint32_t i = 0; i < 50000; ++i) {
        const std::uint32_t targets[] = {0x80000000u, 0x1000, 0xFFFFFFFEu};
        section.relocations.push_back({i * 4 % section.size, 4 + i % 3, i % 100, targets[i % 3]});
    }
    file.dependencies.push_back("*");
    for (int i = 0; i < 100; ++i) {
        file.imports.push_back({"import_" + std::to_string(i), 0});
    }
    const std::vector<std::uint8_t> bytes = file.bytes();
    const std::vector<std::uint8_t> image = pseudo_random(section.size, 5);
    const vantor::SectionRomMap game_sections{{0x1000, 0}};

    N64Vantor::CodeContext context;
    for (auto _ : state) {
        if (N64Vantor::read_mod_symbols(bytes, image, game_sections, context) != N64Vantor::SymbolFileStatus::Ok) {
            state.SkipWithError("the symbol file was refused");
            break;
        }
        benchmark::DoNotOptimize(context.sections.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(symbol_file_of_50000_relocations)->Unit(benchmark::kMicrosecond);

}  // namespace

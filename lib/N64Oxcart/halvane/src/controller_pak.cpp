/*
 * Implements the controller pak's file system on one 32,768-byte image per port, kept in memory
 * and stored in a host file. Apart from the ID repair, which just reports success, the entry
 * points hand a body to run_call, which holds the mutex while the body reads the console's
 * argument registers and puts the status into r2. A body gets its image from load_pak_image, which
 * reads or formats it on first use, and then works on the note table and the inode chains inside
 * it. Calls that alter the image write it back whole before they return.
 */
#include "halvane/controller_pak.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "controller_pak_state.h"
#include "platform/utf.h"
#include "vantor/file_io.h"
#include "vantor/rdram.h"
#include "vantor/save.h"

namespace halvane::pak {

namespace fs = std::filesystem;

namespace {

using Image = std::array<std::uint8_t, image_size>;

constexpr std::uint32_t port_count = 4;
// 128 pages of 256 bytes make up the image. Page 0 holds the ID blocks, pages 1 and 2 the inode
// table and its mirror, and the 16 notes of 32 bytes fill 0x300 to 0x4FF, so file data begins at
// page 5.
constexpr std::uint32_t page_bytes = 256;
constexpr std::uint32_t first_data_page = 5;
constexpr std::uint32_t page_count = 128;
constexpr std::uint32_t inode_table = 0x100;
constexpr std::uint32_t inode_mirror = 0x200;
constexpr std::uint32_t note_table = 0x300;
constexpr std::uint32_t note_entry_bytes = 32;
constexpr std::uint32_t note_count = 16;
// An inode word holds one of these two marks or the number of the chain's next page. They cannot
// be confused, because data pages start at 5.
constexpr std::uint16_t inode_free = 0x0003;
constexpr std::uint16_t inode_last = 0x0001;
constexpr std::array<std::uint32_t, 4> id_block_offsets{0x20, 0x60, 0x80, 0xC0};
constexpr char id_tag[4] = {'V', 'X', 'P', 'K'};

// The image means something only once loaded is set.
struct Slot {
    bool loaded = false;
    Image image{};
};

// Guards slots. The helpers below take no lock themselves: they rely on run_call or
// unload_all_images holding it, and a body that locked it again would hang, as the mutex is not
// recursive.
std::mutex pak_mutex;
std::array<Slot, port_count> slots;

// Multi-byte values in the image are big-endian whatever the host's order: the bytes 0x12 0x34
// read as 0x1234.
std::uint16_t get_u16(const Image& image, std::uint32_t offset) {
    return static_cast<std::uint16_t>(image[offset] << 8 | image[offset + 1]);
}
void put_u16(Image& image, std::uint32_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value >> 8);
    image[offset + 1] = static_cast<std::uint8_t>(value);
}
std::uint32_t get_u32(const Image& image, std::uint32_t offset) {
    return std::uint32_t{get_u16(image, offset)} << 16 | get_u16(image, offset + 2);
}
void put_u32(Image& image, std::uint32_t offset, std::uint32_t value) {
    put_u16(image, offset, static_cast<std::uint16_t>(value >> 16));
    put_u16(image, offset + 2, static_cast<std::uint16_t>(value));
}

// Two bytes for each page, so the word of page 5 lies at 0x100 + 10 = 0x10A.
std::uint16_t inode(const Image& image, std::uint32_t page) { return get_u16(image, inode_table + 2 * page); }
void set_inode(Image& image, std::uint32_t page, std::uint16_t value) { put_u16(image, inode_table + 2 * page, value); }
bool is_data_page(std::uint32_t page) { return page >= first_data_page && page < page_count; }

// Checksum byte of the inode table, then the mirror copy.
void seal_inode_table(Image& image) {
    // Sums the bytes 0x10A to 0x1FF, the words of the data pages, which leaves out the checksum
    // byte at 0x101 itself. Only the low eight bits are kept: a freshly formatted table has 123
    // words of 3, in all 369 = 0x171, and stores 0x71.
    std::uint32_t sum = 0;
    for (std::uint32_t i = inode_table + 2 * first_data_page; i < inode_table + page_bytes; ++i) {
        sum += image[i];
    }
    image[inode_table + 1] = static_cast<std::uint8_t>(sum);
    // Copied after the checksum is stored, so the mirror carries it as well. Every series of
    // set_inode calls has to end with this function, or checksum and mirror go stale.
    std::memcpy(image.data() + inode_mirror, image.data() + inode_table, page_bytes);
}

std::uint32_t note_entry(std::uint32_t index) { return note_table + note_entry_bytes * index; }
bool note_in_use(const Image& image, std::uint32_t index) {
    // Either field is enough to make the entry taken; deleting a note zeroes both and so frees its
    // index.
    return get_u32(image, note_entry(index)) != 0 || get_u16(image, note_entry(index) + 4) != 0;
}

// Pages of a note's chain in order, bounded by the 5..127 rule and 128 pages in all.
std::size_t chain_pages(const Image& image, std::uint32_t index, std::array<std::uint8_t, page_count>& pages) {
    // Read as a signed byte, so 0x80 and above turn negative and are turned away below together
    // with 0 to 4. What remains is 5 to 127, which stays inside the image.
    const auto start = static_cast<std::int8_t>(image[note_entry(index) + 7]);
    std::size_t count = 0;
    if (start < static_cast<std::int8_t>(first_data_page)) {
        return 0;
    }
    std::uint32_t page = static_cast<std::uint32_t>(start);
    for (;;) {
        pages[count++] = static_cast<std::uint8_t>(page);
        const std::uint16_t next = inode(image, page);
        // The count limit stops a chain that loops back on itself and keeps the writes within
        // pages. A link outside 5 to 127 ends the chain at the current page, so a damaged table
        // shortens the file instead of leading out of the image.
        if (count == page_count || next == inode_last || !is_data_page(next)) {
            return count;
        }
        page = next;
    }
}

std::uint32_t free_pages(const Image& image) {
    std::uint32_t count = 0;
    for (std::uint32_t page = first_data_page; page < page_count; ++page) {
        count += inode(image, page) == inode_free ? 1 : 0;
    }
    return count;
}

void format_image(Image& image) {
    image.fill(0);
    std::array<std::uint8_t, 32> id{};
    std::memcpy(id.data() + 4, id_tag, sizeof id_tag);
    id[0x19] = 0x01;  // device id
    id[0x1A] = 1;     // banks
    std::uint32_t sum = 0, inverted_sum = 0;
    // Both checksums cover the 14 big-endian words before 0x1C and keep their low 16 bits. With
    // the bytes set above the words add up to 0xA7A4 and their complements to 0x584E; for any
    // contents the two stored values add up to 0xFFF2 modulo 0x10000. The bytes must therefore be
    // complete before this loop.
    for (std::uint32_t i = 0; i < 0x1C; i += 2) {
        const std::uint32_t word = std::uint32_t{id[i]} << 8 | id[i + 1];
        sum += word;
        inverted_sum += ~word & 0xFFFFu;
    }
    id[0x1C] = static_cast<std::uint8_t>(sum >> 8);
    id[0x1D] = static_cast<std::uint8_t>(sum);
    id[0x1E] = static_cast<std::uint8_t>(inverted_sum >> 8);
    id[0x1F] = static_cast<std::uint8_t>(inverted_sum);
    // The same block goes to four places in page 0.
    for (const std::uint32_t offset : id_block_offsets) {
        std::memcpy(image.data() + offset, id.data(), id.size());
    }
    for (std::uint32_t page = first_data_page; page < page_count; ++page) {
        set_inode(image, page, inode_free);
    }
    // Needed even on an empty pak, since the free marks just written count towards the checksum.
    seal_inode_table(image);
}

void write_pak_image(std::uint32_t port) {
    const fs::path path = get_pak_file_path(port);
    std::error_code error;
    // The error is ignored here because a missing folder shows up as a failed write just below.
    fs::create_directories(path.parent_path(), error);
    const Image& image = slots[port].image;
    const vantor::FileWrite written = vantor::write_output_file(path, [&image](std::ostream& stream) {
        stream.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    });
    // A failed write is only logged. The image in memory stays in use, and the calling operation
    // still reports success.
    if (!written) {
        std::fprintf(stderr, "[pak] Failed to write the controller pak image %s: %s\n",
                     platform::path_text(path).c_str(), written.problem.c_str());
    }
}

// Gives null for a port of 4 or more, which callers answer with result_no_pak. The pointer leads
// into slots, so it is to be used only while the mutex is held.
Image* load_pak_image(std::uint32_t port) {
    if (port >= port_count) {
        return nullptr;
    }
    Slot& slot = slots[port];
    // After the first load the file is not looked at again until unload_all_images clears the
    // flag.
    if (slot.loaded) {
        return &slot.image;
    }
    // A longer file gives its first 32,768 bytes. A short one never gets formatted over: it is kept
    // aside, and the notes the backup still holds are used instead.
    const vantor::CheckedFile read = vantor::read_checked_file(
        get_pak_file_path(port), {.tag = "[pak]",
                                  .otherwise = "formatting a fresh image",
                                  .limit = image_size,
                                  .check = vantor::check_size(image_size)});
    // A usable file is taken as it is and not written back.
    if (read.source == vantor::CheckedFile::Source::file) {
        std::memcpy(slot.image.data(), read.contents.data(), image_size);
        slot.loaded = true;
        return &slot.image;
    }
    if (read.source == vantor::CheckedFile::Source::backup) {
        std::memcpy(slot.image.data(), read.contents.data(), image_size);
    } else {
        format_image(slot.image);
    }
    // A backup or a fresh image exists only in memory so far, so it is stored at once.
    slot.loaded = true;
    write_pak_image(port);
    return &slot.image;
}

void read_console_bytes(const std::uint8_t* rdram, std::uint32_t address, std::uint8_t* out, std::size_t count) {
    vantor::copy_from_rdram(rdram, address, out, count);
}

int find_pak_note(const std::uint8_t* rdram, const Image& image, std::uint32_t company, std::uint32_t game_code,
                  std::uint32_t name_address, std::uint32_t extension_address) {
    std::uint8_t name[16], extension[4];
    // Fetched once before the search and compared as raw bytes: all 16 of the name and 4 of the
    // extension count, including any padding.
    read_console_bytes(rdram, name_address, name, sizeof name);
    read_console_bytes(rdram, extension_address, extension, sizeof extension);
    for (std::uint32_t index = 0; index < note_count; ++index) {
        const std::uint32_t entry = note_entry(index);
        const std::uint32_t entry_game = get_u32(image, entry);
        const std::uint16_t entry_company = get_u16(image, entry + 4);
        // An entry with game code 0 can match only if it has a company. Without that test a search
        // with every key zero would hit the first empty entry.
        const bool game_matches = entry_game != 0 ? entry_game == game_code : game_code == 0 && entry_company != 0;
        if (game_matches && entry_company == (company & 0xFFFFu) &&
            std::memcmp(image.data() + entry + 0x10, name, sizeof name) == 0 &&
            std::memcmp(image.data() + entry + 0x0C, extension, sizeof extension) == 0) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

bool pak_log_enabled() {
    // The environment is read on the first call only; setting the variable later has no effect.
    static const bool enabled = std::getenv("VX_PAK_LOG") != nullptr;
    return enabled;
}

// Prints the call's result when "VX_PAK_LOG" is set, also when the call is left by an exception.
class CallLog {
public:
    CallLog(const char* name, const vantor::RegisterContext* ctx) : name_(name), ctx_(ctx) {}
    // r2 is read when the scope ends, after the status was stored. If an exception leaves the call
    // earlier, the line shows what the register held before.
    ~CallLog() {
        if (pak_log_enabled()) {
            std::fprintf(stderr, "[pak] %s -> %d\n", name_, static_cast<std::int32_t>(ctx_->r2));
        }
    }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

private:
    const char* name_;
    const vantor::RegisterContext* ctx_;
};

// Indexes the registers as an array from r0, so they must lie side by side in the context; n = 4
// to 7 gives a0 to a3. Only the low 32 bits are used.
std::uint32_t arg(const vantor::RegisterContext* ctx, unsigned n) { return static_cast<std::uint32_t>((&ctx->r0)[n]); }
std::uint32_t stack_arg(const std::uint8_t* rdram, const vantor::RegisterContext* ctx, std::uint32_t offset) {
    // The fifth argument is at 0x10, the sixth at 0x14 and the seventh at 0x18; the space below
    // belongs to the four register arguments.
    return vantor::read_u32(rdram, static_cast<std::uint32_t>(ctx->r29) + offset);
}
std::uint32_t record_port(const std::uint8_t* rdram, std::uint32_t record) {
    // init_pak stores the port in this word, and the later calls find their image only through it.
    return vantor::read_u32(rdram, record + 8);
}
// Accepts 0 to 15, the indexes of the note table. Negative numbers have high bits set and fail as
// well.
bool note_number_valid(std::uint32_t note) { return (note & ~0xFu) == 0; }

std::int32_t init_pak(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const std::uint32_t queue = arg(ctx, 4), record = arg(ctx, 5), port = arg(ctx, 6);
    // Checked before the record is touched, so a bad port leaves it unchanged.
    if (load_pak_image(port) == nullptr) {
        return result_no_pak;
    }
    vantor::write_u32(rdram, record + 0x00, 1);
    vantor::write_u32(rdram, record + 0x04, queue);
    vantor::write_u32(rdram, record + 0x08, port);
    vantor::write_u32(rdram, record + 0x4C, 0);
    vantor::write_u32(rdram, record + 0x50, note_count);
    // In blocks of 32 bytes, 8, 16 and 24 come to 0x100, 0x200 and 0x300, the places of
    // inode_table, inode_mirror and note_table; the two sets have to agree.
    vantor::write_u32(rdram, record + 0x54, 8);
    vantor::write_u32(rdram, record + 0x58, 16);
    vantor::write_u32(rdram, record + 0x5C, 24);
    vantor::write_u32(rdram, record + 0x60, first_data_page);
    vantor::write_u8(rdram, record + 0x64, 1);
    vantor::write_u8(rdram, record + 0x65, 0);
    return result_ok;
}

std::int32_t free_blocks(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const Image* image = load_pak_image(record_port(rdram, arg(ctx, 4)));
    if (image == nullptr) {
        return result_no_pak;
    }
    // Reported in bytes, not pages: an empty pak gives 123 * 256 = 31,488.
    vantor::write_u32(rdram, arg(ctx, 5), free_pages(*image) * page_bytes);
    return result_ok;
}

std::int32_t num_files(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const Image* image = load_pak_image(record_port(rdram, arg(ctx, 4)));
    if (image == nullptr) {
        return result_no_pak;
    }
    std::uint32_t used = 0;
    for (std::uint32_t index = 0; index < note_count; ++index) {
        used += note_in_use(*image, index) ? 1 : 0;
    }
    // a1 points to where the table's capacity goes, a2 to where the number of notes in use goes.
    vantor::write_u32(rdram, arg(ctx, 5), note_count);
    vantor::write_u32(rdram, arg(ctx, 6), used);
    return result_ok;
}

std::int32_t find_file(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const Image* image = load_pak_image(record_port(rdram, arg(ctx, 4)));
    if (image == nullptr) {
        return result_no_pak;
    }
    const int index = find_pak_note(rdram, *image, arg(ctx, 5), arg(ctx, 6), arg(ctx, 7), stack_arg(rdram, ctx, 0x10));
    // Nothing is written to the result address when no note matches.
    if (index < 0) {
        return result_invalid;
    }
    vantor::write_u32(rdram, stack_arg(rdram, ctx, 0x14), static_cast<std::uint32_t>(index));
    return result_ok;
}

std::int32_t allocate_file(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const std::uint32_t port = record_port(rdram, arg(ctx, 4));
    Image* image = load_pak_image(port);
    if (image == nullptr) {
        return result_no_pak;
    }
    const std::uint32_t company = arg(ctx, 5) & 0xFFFFu, game_code = arg(ctx, 6);
    const std::uint32_t name_address = arg(ctx, 7), extension_address = stack_arg(rdram, ctx, 0x10);
    // Taken as signed, so a length with the top bit set is refused below instead of asking for
    // millions of pages.
    const auto length = static_cast<std::int32_t>(stack_arg(rdram, ctx, 0x14));
    if (company == 0 || game_code == 0 || length < 1) {
        return result_invalid;
    }
    // The search returns the first match, so a second note with the same keys could never be found
    // by them. All refusals come before the first change, which leaves the image untouched when
    // the call fails.
    if (find_pak_note(rdram, *image, company, game_code, name_address, extension_address) >= 0) {
        return result_note_exists;
    }
    std::uint32_t index = 0;
    while (index < note_count && note_in_use(*image, index)) {
        ++index;
    }
    if (index == note_count) {
        return result_note_table_full;
    }
    // Rounds up to whole pages: 1 to 256 bytes need one page, 257 need two.
    const std::uint64_t needed = (std::uint64_t{static_cast<std::uint32_t>(length)} + page_bytes - 1) / page_bytes;
    // Makes sure that the loop below finds every page it needs, so a chain is never left half
    // built.
    if (free_pages(*image) < needed) {
        return result_pak_full;
    }

    // Takes the lowest free pages in ascending order. If two are needed and 5 and 7 are the first
    // free ones, start becomes 5, the word of page 5 becomes 7 and that of page 7 becomes
    // inode_last.
    std::uint32_t start = 0, previous = 0, taken = 0;
    for (std::uint32_t page = first_data_page; page < page_count && taken < needed; ++page) {
        if (inode(*image, page) != inode_free) {
            continue;
        }
        if (taken == 0) {
            start = page;
        } else {
            set_inode(*image, previous, static_cast<std::uint16_t>(page));
        }
        // The newest page is marked as the end at once; the next round replaces that mark with a
        // link if another page follows.
        set_inode(*image, page, inode_last);
        // Deleting leaves file data in place, so the page is cleared here to keep old contents out
        // of the new note.
        std::memset(image->data() + page * page_bytes, 0, page_bytes);
        previous = page;
        ++taken;
    }
    seal_inode_table(*image);

    const std::uint32_t entry = note_entry(index);
    // Clears the whole entry before filling it. The game code goes to 0, the company to 4, the
    // start page to 7, the extension to 0x0C and the name to 0x10, where find_pak_note,
    // chain_pages and file_state read them. One byte is enough for the start page, which is at
    // most 127.
    std::memset(image->data() + entry, 0, note_entry_bytes);
    put_u32(*image, entry, game_code);
    put_u16(*image, entry + 4, static_cast<std::uint16_t>(company));
    (*image)[entry + 7] = static_cast<std::uint8_t>(start);
    (*image)[entry + 8] = 2;
    read_console_bytes(rdram, extension_address, image->data() + entry + 0x0C, 4);
    read_console_bytes(rdram, name_address, image->data() + entry + 0x10, 16);
    write_pak_image(port);
    vantor::write_u32(rdram, stack_arg(rdram, ctx, 0x18), index);
    return result_ok;
}

std::int32_t delete_file(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const std::uint32_t port = record_port(rdram, arg(ctx, 4));
    Image* image = load_pak_image(port);
    if (image == nullptr) {
        return result_no_pak;
    }
    const int found = find_pak_note(rdram, *image, arg(ctx, 5), arg(ctx, 6), arg(ctx, 7), stack_arg(rdram, ctx, 0x10));
    if (found < 0) {
        return result_invalid;
    }
    const auto index = static_cast<std::uint32_t>(found);
    std::array<std::uint8_t, page_count> pages;
    // The chain is collected before anything is freed, because marking a page free overwrites the
    // link to the next one.
    const std::size_t count = chain_pages(*image, index, pages);
    for (std::size_t i = 0; i < count; ++i) {
        set_inode(*image, pages[i], inode_free);
    }
    seal_inode_table(*image);
    // Comes after the chain walk, which needs the start page from this entry. The data pages keep
    // their bytes until they are allocated again.
    std::memset(image->data() + note_entry(index), 0, note_entry_bytes);
    write_pak_image(port);
    return result_ok;
}

std::int32_t read_write_file(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const std::uint32_t port = record_port(rdram, arg(ctx, 4));
    Image* image = load_pak_image(port);
    if (image == nullptr) {
        return result_no_pak;
    }
    const std::uint32_t note = arg(ctx, 5);
    // Only a low byte of exactly 1 writes; every other value reads.
    const bool write = (arg(ctx, 6) & 0xFFu) == 1;
    const auto offset = static_cast<std::int32_t>(arg(ctx, 7));
    const auto count = static_cast<std::int32_t>(stack_arg(rdram, ctx, 0x10));
    const std::uint32_t buffer = stack_arg(rdram, ctx, 0x14);
    if (!note_number_valid(note) || !note_in_use(*image, note) || count < 0 || offset < 0) {
        return result_invalid;
    }
    std::array<std::uint8_t, page_count> pages;
    const std::size_t chain = chain_pages(*image, note, pages);
    // Added in 64 bits, so a large offset and count cannot wrap past the check. A transfer that
    // does not fit is refused whole: in a two-page note of 512 bytes, offset 500 takes 12 bytes
    // but not 13. The check also keeps the loop to the filled part of pages.
    if (std::int64_t{offset} + count > static_cast<std::int64_t>(chain * page_bytes)) {
        return result_invalid;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t q = static_cast<std::uint32_t>(offset + k);
        // Turns a file position into an image position through the chain. With pages 5 and 7,
        // position 300 is byte 44 of the second page, at 7 * 256 + 44 = 1836.
        std::uint8_t& byte = (*image)[pages[q / page_bytes] * page_bytes + q % page_bytes];
        if (write) {
            byte = vantor::read_u8(rdram, buffer + static_cast<std::uint32_t>(k));
        } else {
            vantor::write_u8(rdram, buffer + static_cast<std::uint32_t>(k), byte);
        }
    }
    // Only data pages changed, so the inode table needs no new checksum.
    if (write) {
        write_pak_image(port);
    }
    return result_ok;
}

std::int32_t file_state(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const Image* image = load_pak_image(record_port(rdram, arg(ctx, 4)));
    if (image == nullptr) {
        return result_no_pak;
    }
    const std::uint32_t note = arg(ctx, 5), state = arg(ctx, 6);
    if (!note_number_valid(note) || !note_in_use(*image, note)) {
        return result_invalid;
    }
    std::array<std::uint8_t, page_count> pages;
    const std::uint32_t entry = note_entry(note);
    // The size is the chain's whole pages, as the length asked for at allocation is not stored: a
    // note allocated with 300 bytes reports 512.
    vantor::write_u32(rdram, state + 0x00, static_cast<std::uint32_t>(chain_pages(*image, note, pages) * page_bytes));
    vantor::write_u32(rdram, state + 0x04, get_u32(*image, entry));
    vantor::write_u16(rdram, state + 0x08, get_u16(*image, entry + 4));
    // The extension follows the two company bytes directly at 0x0A and the name follows it at
    // 0x0E, so the record is filled without gaps up to 0x1D.
    vantor::copy_to_rdram(rdram, state + 0x0A, image->data() + entry + 0x0C, 4);
    vantor::copy_to_rdram(rdram, state + 0x0E, image->data() + entry + 0x10, 16);
    return result_ok;
}

// One replacement: the whole body under the pak mutex, then the log line.
void run_call(const char* name, std::uint8_t* rdram, vantor::RegisterContext* ctx,
              std::int32_t (*body)(std::uint8_t*, const vantor::RegisterContext*)) {
    // Declared before the lock and so destroyed after it: the mutex is already free when the line
    // is printed.
    CallLog log{name, ctx};
    std::lock_guard lock{pak_mutex};
    ctx->r2 = body(rdram, ctx);
}

}  // namespace

fs::path get_pak_file_path(std::uint32_t port) {
    // Lies beside the save file and counts from 1, so port 0 uses controller_pak_1.mpk.
    return vantor::get_save_file_path().parent_path() / ("controller_pak_" + std::to_string(port + 1) + ".mpk");
}

void unload_all_images() {
    // Waits for a running call to finish, since its image pointer leads into the slots cleared
    // here. Nothing is written, as changing calls store their image themselves; the next call on a
    // port reads its file again.
    std::lock_guard lock{pak_mutex};
    for (Slot& slot : slots) {
        slot.loaded = false;
        slot.image.fill(0);
    }
}

}  // namespace halvane::pak

using namespace halvane::pak;

void osPfsInitPak_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsInitPak", rdram, ctx, init_pak);
}

void osPfsRepairId_vantor(std::uint8_t*, vantor::RegisterContext* ctx) {
    // Touches neither an image nor the mutex, so it also succeeds for a port that has no pak.
    CallLog log{"osPfsRepairId", ctx};
    ctx->r2 = result_ok;
}

void osPfsFreeBlocks_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsFreeBlocks", rdram, ctx, free_blocks);
}
void osPfsNumFiles_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsNumFiles", rdram, ctx, num_files);
}
void osPfsFindFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsFindFile", rdram, ctx, find_file);
}
void osPfsAllocateFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsAllocateFile", rdram, ctx, allocate_file);
}
void osPfsDeleteFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsDeleteFile", rdram, ctx, delete_file);
}
void osPfsReadWriteFile_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsReadWriteFile", rdram, ctx, read_write_file);
}
void osPfsFileState_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    run_call("osPfsFileState", rdram, ctx, file_state);
}

// The mod installer: dropped packed mods, texture packs and zip archives staged beside their
// final names in the mods folder, then committed or cancelled.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "platform/dynamic_library.h"
#include "testsupport/links.h"
#include "vantor/mods.h"
#include "vantor/mods/installer.h"

namespace {

namespace fs = std::filesystem;
using mod_test::manifest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vantor::Version;
using vantor::mods::ModInstallState;
using ziptest::Member;

// A native library's file name on this system.
std::string native(const std::string& stem) { return stem + platform::native_library_extension; }

// Takes dropped files through the installer and checks the reported errors, the entries and what
// then lies in the mods folder. A test writes its drops to a folder of their own; install stages
// the usable ones in the mods folder under their final name plus ".new" and returns a state, and
// that same state is handed on to commit, which moves the files into place, or to cancel, which
// removes them. The installer finds the mods folder through the application folder set by the base
// fixture, and asks the program's global manager about blocked versions. The path check and the
// write callback are also tested directly.
std::string packed_mod(const std::string& id) {
    return ziptest::as_text(ziptest::write_archive({Member{"mod.json", manifest(id).dump()}}));
}

// Returns the archive as a string, so it can be dropped as a file or nested as the contents of a
// member in another archive.
std::string archive_of(const std::vector<Member>& members) { return ziptest::as_text(ziptest::write_archive(members)); }

class ModInstaller : public mod_test::ModFolderTest {
protected:
    fs::path drop(const std::string& name, const std::string& contents) const {
        return folder.write_file(fs::path{"drops"} / name, contents);
    }
    fs::path in_mods(const std::string& name) const { return mods_folder() / name; }

    ModInstallState install(const std::vector<fs::path>& paths) const {
        ModInstallState state;
        // Seeded so that the exact error lists expected in the tests also prove that old messages
        // are cleared.
        state.errors = {"left from before"};
        vantor::mods::install_dropped_mods(paths, state);
        return state;
    }

    std::vector<std::string> commit(const ModInstallState& state) const {
        std::vector<std::string> errors{"left from before"};
        vantor::mods::commit_mod_installation(state, errors);
        return errors;
    }

    // The names in the mods folder, sorted.
    std::vector<std::string> mods_folder_names() const {
        std::vector<std::string> names;
        // Recursive, so that staged files and leftovers in sub-folders show up too.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mods_folder())) {
            names.push_back(fs::relative(entry.path(), mods_folder()).generic_string());
        }
        // Directory iteration has no fixed order, and ElementsAre compares in order.
        std::ranges::sort(names);
        return names;
    }

    // Blocks versions of a mod in the program's manager, which the installer asks.
    static void block(const std::string& id, vantor::mods::BlockedMod entry) {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        vantor::mods::manager().blocked_mods.insert_or_assign(id, std::move(entry));
    }
    // The blocked list belongs to the program's manager and outlives the fixture; left in place,
    // it would make later tests refuse their mod "a".
    ~ModInstaller() override {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        vantor::mods::manager().blocked_mods.clear();
    }
};

TEST_F(ModInstaller, refuses_a_drop_holding_a_native_library_whole) {
    // The contents "elf" are no real library, so the file is recognised by its extension. One such
    // file refuses the whole drop, the good mod included.
    const ModInstallState state = install({drop("good.nvm", packed_mod("good")), drop(native("x"), "elf")});
    EXPECT_THAT(state.errors, ElementsAre("The provided mod(s) must be installed without extracting the ZIP file(s). "
                                          "Please install the mod ZIP file(s) directly."));
    EXPECT_THAT(state.entries, IsEmpty());
    EXPECT_THAT(mods_folder_names(), IsEmpty());
}

TEST_F(ModInstaller, refuses_folders_and_files_that_are_no_zip_archive) {
    fs::create_directories(folder / "drops/pack");
    const ModInstallState state =
        install({folder / "drops/pack", drop("notes.txt", "text"), drop("fake.nvm", "PK"), folder / "drops/gone.nvm"});
    EXPECT_THAT(state.errors,
                ElementsAre("pack is not a valid zip or mod.", "notes.txt is not a valid zip or mod.",
                            "fake.nvm is not a valid zip or mod.", "gone.nvm is not a valid zip or mod."));
    EXPECT_THAT(mods_folder_names(), IsEmpty());
}

TEST_F(ModInstaller, stages_a_packed_mod_beside_its_old_copy_and_commits_it_in_its_place) {
    folder.write_file("mods/a.nvm", "old copy");
    const std::string mod = packed_mod("a");
    const ModInstallState state = install({drop("a.nvm", mod)});
    EXPECT_THAT(state.errors, IsEmpty());
    ASSERT_EQ(state.entries.size(), 1u);
    const vantor::mods::ModInstallEntry& entry = state.entries[0];
    EXPECT_EQ(entry.mod_id, "a");
    EXPECT_EQ(entry.display_name, "Mod a");
    EXPECT_EQ(entry.version, (Version{1, 2, 3, ""}));
    // The entry names the final path even while the bytes still wait in a.nvm.new.
    EXPECT_EQ(entry.install_path, in_mods("a.nvm"));
    EXPECT_THAT(entry.extra_paths, IsEmpty());
    EXPECT_TRUE(entry.replaces_existing);
    EXPECT_EQ(testsupport::read_file(in_mods("a.nvm.new")), mod);

    // A second drop while the first waits is refused.
    const ModInstallState again = install({drop("a.nvm", packed_mod("a"))});
    // The a.nvm.new of the first drop is still there. The refusal must leave it alone, as the
    // first state is committed below.
    EXPECT_THAT(again.errors, ElementsAre("Unable to install a.nvm to mod directory."));
    EXPECT_THAT(again.entries, IsEmpty());

    EXPECT_THAT(commit(state), IsEmpty());
    EXPECT_EQ(testsupport::read_file(in_mods("a.nvm")), mod);
    // Neither the staged name nor a set-aside old copy is left after the commit.
    EXPECT_THAT(mods_folder_names(), ElementsAre("a.nvm"));
}

TEST_F(ModInstaller, tells_texture_packs_and_mods_from_what_is_neither) {
    const fs::path bad = drop("bad.nvm", archive_of({Member{"mod.json", "{"}}));
    // The descriptor's name is matched in either case, but it has to lie at the top of a .zvk
    // file: deep.zvk has it in a folder and named.nvm has the wrong extension. Where both
    // descriptors are present, as in modded.zvk, mod.json decides and the id is m.
    const ModInstallState state = install({
        drop("pack.zvk", archive_of({Member{"ZORV.JSON", "{}"}, Member{"a.png", "png"}})),
        drop("modded.zvk", archive_of({Member{"mod.json", manifest("m").dump()}, Member{"zorv.json", "{}"}})),
        bad,
        drop("deep.zvk", archive_of({Member{"pack/zorv.json", "{}"}})),
        drop("named.nvm", archive_of({Member{"zorv.json", "{}"}})),
    });
    EXPECT_THAT(state.errors,
                ElementsAre((bad).string() + " is not a mod.", (folder / "drops" / "deep.zvk").string() + " is not a mod.",
                            (folder / "drops" / "named.nvm").string() + " is not a mod."));
    ASSERT_EQ(state.entries.size(), 2u);
    // A texture pack without a manifest takes its id and display name from the file name, so
    // pack.zvk becomes pack.
    EXPECT_EQ(state.entries[0].mod_id, "pack");
    EXPECT_EQ(state.entries[0].display_name, "pack");
    EXPECT_EQ(state.entries[0].version, Version{});
    EXPECT_FALSE(state.entries[0].replaces_existing);
    EXPECT_EQ(state.entries[1].mod_id, "m");
    EXPECT_THAT(mods_folder_names(), ElementsAre("modded.zvk.new", "pack.zvk.new"));

    vantor::mods::cancel_mod_installation(state);
    EXPECT_THAT(mods_folder_names(), IsEmpty());
}

TEST_F(ModInstaller, takes_the_packages_and_libraries_of_an_archive_the_libraries_going_with_its_first_mod) {
    folder.write_file("mods/" + native("lib"), "old library");
    const ModInstallState state =
        install({drop("download.zip", archive_of({
                                          Member{"readme.txt", "read me"},
                                          Member{native("lib"), "new library", zip::method_deflate},
                                          Member{"a.nvm", packed_mod("a"), zip::method_zstd},
                                          Member{"b.nvm", packed_mod("b")},
                                      }))});
    EXPECT_THAT(state.errors, IsEmpty());
    ASSERT_EQ(state.entries.size(), 2u);
    EXPECT_EQ(state.entries[0].install_path, in_mods("a.nvm"));
    // The library comes before a.nvm in the archive and still goes with it, so the owner cannot be
    // settled until the packages are known.
    EXPECT_THAT(state.entries[0].extra_paths, ElementsAre(in_mods(native("lib"))));
    EXPECT_TRUE(state.entries[0].replaces_existing) << "the library is there already";
    EXPECT_THAT(state.entries[1].extra_paths, IsEmpty());
    EXPECT_FALSE(state.entries[1].replaces_existing);
    // The member is compressed with zstd inside the download; what is staged is the unpacked
    // package, byte for byte.
    EXPECT_EQ(testsupport::read_file(in_mods("a.nvm.new")), packed_mod("a"));

    EXPECT_THAT(commit(state), IsEmpty());
    // The commit moves the extra paths along with the package, and readme.txt was never taken.
    EXPECT_THAT(mods_folder_names(), ElementsAre("a.nvm", "b.nvm", native("lib")));
    EXPECT_EQ(testsupport::read_file(in_mods(native("lib"))), "new library");
}

TEST_F(ModInstaller, reports_each_kind_of_archive_it_cannot_use) {
    // text.zip holds a directory entry that merely ends in .nvm, which is not a package.
    // broken.zip gets a message for each bad package, and the last two archives record a wrong
    // size and a wrong checksum for a package that is otherwise good.
    const ModInstallState state = install({
        drop("pack_only.zip", archive_of({Member{native("lib"), "x"}, Member{"p.zvk", archive_of({Member{"zorv.json"}})}})),
        drop("text.zip", archive_of({Member{"readme.txt", "x"}, Member{"folder.nvm/"}})),
        drop("broken.zip", archive_of({Member{"broken.nvm", "not a zip"}, Member{"empty.zvk", archive_of({})}})),
        drop("lying.zip", archive_of({ziptest::recording_size(Member{"a.nvm", packed_mod("a")}, 5)})),
        drop("damaged.zip", archive_of({ziptest::recording_crc(Member{"b.nvm", packed_mod("b")}, 5)})),
    });
    EXPECT_THAT(state.errors,
                ElementsAre("No mods found in text.zip.", "Invalid mod (broken.nvm) in broken.zip.",
                            "Invalid mod (empty.zvk) in broken.zip.", "lying.zip is not a valid zip or mod.",
                            "Failed to install damaged.zip to mod directory."));
    ASSERT_EQ(state.entries.size(), 1u);
    EXPECT_EQ(state.entries[0].mod_id, "p");
    // A texture pack has no version of its own to report, so the entry carries -1 in each number.
    EXPECT_EQ(state.entries[0].version, (Version{-1, -1, -1, ""}));
    // Without a packed mod the library has no use.
    EXPECT_THAT(mods_folder_names(), ElementsAre("p.zvk.new"));
}

// An entry's staged file is made new: a link left at its name is replaced, never written through.
TEST_F(ModInstaller, stages_an_archive_entry_in_place_of_a_link_at_its_staged_name) {
    const fs::path elsewhere = folder.write_file("elsewhere/notes.txt", "kept");
    fs::create_directories(mods_folder());
    if (!testsupport::make_symlink(elsewhere, in_mods("b.nvm.new"))) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    const ModInstallState state = install({drop("b.zip", archive_of({Member{"b.nvm", packed_mod("b")}}))});
    EXPECT_THAT(state.errors, IsEmpty());
    ASSERT_EQ(state.entries.size(), 1u);
    // symlink_status looks at the name itself. A plain status would follow the link and call it a
    // regular file even if it were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in_mods("b.nvm.new"))));
    EXPECT_EQ(testsupport::read_file(in_mods("b.nvm.new")), packed_mod("b"));
    EXPECT_EQ(testsupport::read_file(elsewhere), "kept");
}

TEST_F(ModInstaller, writes_archive_entries_only_below_the_mods_folder) {
    // The process id keeps the name in the shared /tmp folder apart from that of another run at
    // the same time.
    const std::string outside = "vantor-installer-" + std::to_string(::getpid());
    // Steps up to the parent, rooted paths and drive letters, with both separators. The name with
    // a NUL is built with its length, 11, as the literal would otherwise end after the n.
    const std::vector<std::string> tricks = {
        "../" + native("x"), "sub/../../y.nvm", "/tmp/" + outside + ".nvm", std::string{"n\0/../w.nvm", 11},
        "..\\..\\v.nvm", "sub\\..\\..\\u.nvm", "\\t.nvm", "C:\\s.nvm", "C:r.nvm", "sub/C:q.nvm",
    };
    std::vector<Member> members = {Member{"sub/a.nvm", packed_mod("a")}, Member{"sub\\b.nvm", packed_mod("b")}};
    for (const std::string& name : tricks) {
        members.push_back(Member{name, packed_mod("t")});
    }
    const fs::path archive = drop("tricks.zip", archive_of(members));
    const ModInstallState state = install({archive});
    // The two extra errors are for a.nvm and b.nvm: their folder "sub" does not exist yet, and the
    // installer does not create it.
    EXPECT_EQ(state.errors, std::vector<std::string>(2 + tricks.size(), "Unable to write to mod directory."));
    EXPECT_THAT(state.entries, IsEmpty());
    EXPECT_THAT(mods_folder_names(), IsEmpty());
    // The places where the entries would land if their parent steps were followed, from the mods
    // folder or from beside the archive.
    for (const fs::path& path : {folder / (native("x") + ".new"), folder / "y.nvm.new", folder / "drops/y.nvm.new",
                                 fs::path{"/tmp"} / (outside + ".nvm.new"), folder / "v.nvm.new"}) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }

    // A sub-folder that exists takes its entries, named with either separator.
    fs::create_directories(mods_folder() / "sub");
    // The same archive again, now with "sub" present: its two proper entries are staged and the
    // others still fail, one error each.
    const ModInstallState into_folder = install({archive});
    ASSERT_EQ(into_folder.entries.size(), 2u);
    EXPECT_EQ(into_folder.entries[0].install_path, in_mods("sub/a.nvm"));
    EXPECT_EQ(into_folder.entries[1].install_path, in_mods("sub/b.nvm"));
    EXPECT_EQ(into_folder.errors.size(), tricks.size());
    EXPECT_THAT(mods_folder_names(), ElementsAre("sub", "sub/a.nvm.new", "sub/b.nvm.new"));
}

TEST(ModInstallerNames, entry_names_split_at_both_separators_and_stay_below_the_folder) {
    const fs::path mods{"mods"};
    // An empty result means the name is refused. Empty and "." parts are dropped, but a ".." part
    // is refused even where the path would stay inside, as in "sub/..\a.nvm", while "a..b.nvm" is
    // an ordinary name. A colon in any part refuses the name, and so does having no part left, as
    // with "./".
    const struct {
        std::string name;
        std::optional<fs::path> path;
    } cases[] = {
        {"a.nvm", mods / "a.nvm"},
        {"sub/a.nvm", mods / "sub" / "a.nvm"},
        {"sub\\a.nvm", mods / "sub" / "a.nvm"},
        {"./sub//a.nvm", mods / "sub" / "a.nvm"},
        {"sub\\.\\a.nvm", mods / "sub" / "a.nvm"},
        {"a..b.nvm", mods / "a..b.nvm"},
        {"..", std::nullopt},
        {"../a.nvm", std::nullopt},
        {"..\\..\\a.nvm", std::nullopt},
        {"sub/..\\a.nvm", std::nullopt},
        {"/a.nvm", std::nullopt},
        {"\\a.nvm", std::nullopt},
        {"\\\\server\\share\\a.nvm", std::nullopt},
        {"C:\\a.nvm", std::nullopt},
        {"C:a.nvm", std::nullopt},
        {"sub\\D:a.nvm", std::nullopt},
        {"a.nvm:stream", std::nullopt},
        {std::string{"a\0.nvm", 6}, std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(vantor::mods::archive_entry_path(mods, test.name), test.path) << test.name;
    }
}

TEST_F(ModInstaller, ignores_blocked_versions_with_the_reason) {
    // 1.2.3 is the version that the manifest helper gives each mod, so a is blocked by id and
    // version, while b has no entry and passes.
    block("a", {2, {1, 2, 3, ""}});
    const ModInstallState state =
        install({drop("a.nvm", packed_mod("a")), drop("both.zip", archive_of({Member{"a.nvm", packed_mod("a")}})),
                 drop("b.nvm", packed_mod("b"))});
    const std::string reason = "This version of the mod is known to cause issues. Please update it";
    // Both messages name the package itself, even where it came out of both.zip.
    EXPECT_THAT(state.errors, ElementsAre("Ignoring a.nvm for installation. " + reason,
                                          "Ignoring a.nvm for installation. " + reason));
    ASSERT_EQ(state.entries.size(), 1u);
    EXPECT_EQ(state.entries[0].mod_id, "b");
    EXPECT_THAT(mods_folder_names(), ElementsAre("b.nvm.new"));
}

TEST_F(ModInstaller, a_failed_swap_leaves_the_installed_file_in_place) {
    folder.write_file("mods/a.nvm", "installed a");
    folder.write_file("mods/b.nvm", "installed b");
    const ModInstallState state = install({drop("a.nvm", packed_mod("a")), drop("b.nvm", packed_mod("b"))});
    ASSERT_EQ(state.entries.size(), 2u);
    // a cannot be moved aside; b's staged file went missing after it was.
    folder.write_file("mods/a.nvm.old/keep", "in the way");
    fs::remove(in_mods("b.nvm.new"));

    // a fails at the first step, before anything has moved. b fails at the second, when b.nvm
    // already has its old name, so it has to be moved back for the contents checked below.
    EXPECT_THAT(commit(state), ElementsAre("Unable to rename a.nvm.", "Unable to rename b.nvm."));
    EXPECT_EQ(testsupport::read_file(in_mods("a.nvm")), "installed a");
    EXPECT_EQ(testsupport::read_file(in_mods("b.nvm")), "installed b");
    // a's staged file is gone as well, so a failed commit does not block a later drop of the same
    // name.
    EXPECT_THAT(mods_folder_names(), ElementsAre("a.nvm", "a.nvm.old", "a.nvm.old/keep", "b.nvm"));
}

TEST(ModInstallerSink, writes_at_the_offset_and_reports_a_bad_stream) {
    std::stringstream stream;
    EXPECT_EQ(vantor::mods::write_extracted_bytes(stream, 0, "abcdef", 6), 6u);
    // Writes over the bytes at offset 2 and leaves the rest: "abcdef" becomes "abXYef", where
    // appending would give "abcdefXY".
    EXPECT_EQ(vantor::mods::write_extracted_bytes(stream, 2, "XY", 2), 2u);
    EXPECT_EQ(stream.str(), "abXYef");
    stream.setstate(std::ios::badbit);
    // Failure is told by the count alone: 0 bytes where 1 was asked for.
    EXPECT_EQ(vantor::mods::write_extracted_bytes(stream, 6, "g", 1), 0u);
}

}  // namespace

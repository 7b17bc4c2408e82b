// A fuzzed "mod.json" read into a manifest and a configuration store (`parse_mod_manifest`); a
// manifest that reads must name a valid mod. Input: the file.

#include <cstdio>
#include <cstdlib>

#include "vantor/config/config.h"
#include "vantor/mods/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantor::mods::ModManifest manifest;
    vantor::config::Config config;
    std::string error_param;
    const vantor::mods::ModOpenError error =
        vantor::mods::parse_mod_manifest(manifest, {data, size}, error_param, &config);
    if (error == vantor::mods::ModOpenError::Good && !vantor::mods::is_valid_mod_id(manifest.mod_id)) {
        std::fprintf(stderr, "mod_manifest fuzz: a manifest read with the invalid id \"%s\"\n",
                     manifest.mod_id.c_str());
        std::abort();
    }
    (void)vantor::mods::describe_mod_open_error(error);
    return 0;
}

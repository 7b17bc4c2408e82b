#include "testsupport/links.h"

#include <system_error>

namespace testsupport {

namespace {

bool made(const std::error_code& error, const std::filesystem::path& target, const std::filesystem::path& link) {
    if (!error) {
        return true;
    }
    if (error == std::errc::function_not_supported || error == std::errc::operation_not_permitted) {
        return false;
    }
    throw std::filesystem::filesystem_error("cannot create symlink", target, link, error);
}

}  // namespace

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return made(error, target, link);
}

bool make_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return made(error, target, link);
}

}  // namespace testsupport

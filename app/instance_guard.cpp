// SPDX-License-Identifier: MIT
#include "instance_guard.h"

namespace tavrel {

std::string GuardName(std::string_view fileName) {
    const std::size_t dot = fileName.find('.');
    return std::string(
        fileName.substr(0, dot == std::string_view::npos ? fileName.size() : dot + 1));
}

} // namespace tavrel

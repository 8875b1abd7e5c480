// SPDX-License-Identifier: MIT
#include "library.h"

#include <dlfcn.h>

namespace tavrel::ports {

Library::Library(const char* name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

void* Library::Find(const char* symbol) {
    void* found = handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
    if (found == nullptr) {
        complete_ = false;
    }
    return found;
}

} // namespace tavrel::ports

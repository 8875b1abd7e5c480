// SPDX-License-Identifier: MIT
#include "font_configuration.h"

#if defined(__linux__) || defined(__FreeBSD__)
#include <dlfcn.h>
#endif

namespace tavrel {

FontConfigurationReader::FontConfigurationReader() {
#if defined(__linux__) || defined(__FreeBSD__)
    // Opened, not linked: linked in, it would stand ahead of Qt's libraries in the order
    // the loader searches at start. It is the library Qt's font database uses, so the
    // configuration read here is the one Qt takes; fontconfig guards its reading itself.
    thread_ = std::thread([] {
        void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr) {
            return;
        }
        using Init = int (*)();
        if (const auto init = reinterpret_cast<Init>(dlsym(library, "FcInit"))) {
            init();
        }
    });
#endif
}

FontConfigurationReader::~FontConfigurationReader() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace tavrel

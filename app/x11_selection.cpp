// SPDX-License-Identifier: MIT
#include "x11_selection.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <dlfcn.h>

namespace tavrel {

namespace {

template <typename Function> bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Never freed, as a display check left hanging on its thread may still use it at exit.
const XcbCalls* Load() {
    // Never closed: Qt's plugin goes on using the library.
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    auto calls = std::make_unique<XcbCalls>();
    const bool found =
        Find(library, "xcb_connect", calls->connect) &&
        Find(library, "xcb_connection_has_error", calls->connectionHasError) &&
        Find(library, "xcb_disconnect", calls->disconnect) &&
        Find(library, "xcb_intern_atom", calls->internAtom) &&
        Find(library, "xcb_intern_atom_reply", calls->internAtomReply) &&
        Find(library, "xcb_get_selection_owner", calls->getSelectionOwner) &&
        Find(library, "xcb_get_selection_owner_reply", calls->getSelectionOwnerReply);
    return found ? calls.release() : nullptr;
}

} // namespace

const XcbCalls* Xcb() {
    static const XcbCalls* const calls = Load();
    return calls;
}

bool SelectionOwned(const XcbCalls& xcb, xcb_connection_t* connection, std::string_view name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb.internAtomReply(
            connection,
            xcb.internAtom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb.getSelectionOwnerReply(connection, xcb.getSelectionOwner(connection, atom->atom),
                                   nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace tavrel

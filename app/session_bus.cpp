// SPDX-License-Identifier: MIT
#include "session_bus.h"

#if defined(__linux__) || defined(__FreeBSD__)
#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "x11_selection.h"
#endif

namespace tavrel {

#if defined(__linux__) || defined(__FreeBSD__)

namespace {

bool IsSocket(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Read on the display check's thread, so without Qt: Qt takes the first thread that uses it
// for the main one. The first line of a short file, read with the system's own calls: a
// file stream would first build the stream library's locale.
std::string MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char text[128];
        const ssize_t size = read(fd, text, sizeof text);
        close(fd);
        const std::string id(text, size > 0 ? static_cast<std::size_t>(size) : 0);
        if (const std::string line = id.substr(0, id.find('\n')); !line.empty()) {
            return line;
        }
    }
    return {};
}

std::string UserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return {};
    }
    return found->pw_name;
}

} // namespace

bool BusLaunchedOn(const XcbCalls& xcb, xcb_connection_t* connection) {
    const std::string machine = MachineId();
    const std::string user = UserName();
    if (machine.empty() || user.empty()) {
        return false;
    }
    // dbus-launch owns this selection while the bus it launched runs.
    const std::string name = "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + machine;
    return SelectionOwned(xcb, connection, name);
}

bool SessionBusUnknown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return false;
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const std::string runtimeBus =
        (runtime.isEmpty() ? "/run/user/" + std::to_string(getuid()) : runtime.toStdString()) +
        "/bus";
    if (IsSocket(runtimeBus)) {
        if (runtime.isEmpty()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS",
                    QByteArray::fromStdString("unix:path=" + runtimeBus));
        }
        return false;
    }
    return true;
}

void AvoidSessionBusLaunch() {
    // What GDBus reads as "no session bus"; libdbus knows no such transport and fails
    // without launching anything.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

#else

bool SessionBusUnknown() {
    return false;
}

void AvoidSessionBusLaunch() {}

#endif

} // namespace tavrel

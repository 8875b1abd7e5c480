// SPDX-License-Identifier: MIT
#include "display.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__linux__) || defined(__FreeBSD__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

namespace tavrel {

#if defined(__linux__) || defined(__FreeBSD__)

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool XAnswers(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// Whether a compositor listens on the socket that a Wayland client would connect to.
bool WaylandAnswers(const std::string& display) {
    std::string path = display;
    if (path.front() != '/') {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return false;
        }
        path = runtime + '/' + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// Qt's Wayland platform plugin, where Qt will look for it.
bool HasWaylandPlugin() {
    QStringList dirs{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    dirs += qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        for (const char* plugin : {"libqwayland-generic.so", "libqwayland-egl.so"}) {
            if (QFileInfo::exists(dir + QStringLiteral("/platforms/") + QLatin1String(plugin))) {
                return true;
            }
        }
    }
    return false;
}

// Tries X11 on `display`; on failure adds what was tried to `tried`.
bool TryX(const std::string& display, std::vector<std::string>& tried) {
    if (XAnswers(display)) {
        return true;
    }
    tried.push_back("no X server answers on DISPLAY=" + display);
    return false;
}

bool TryWayland(const std::string& display, std::vector<std::string>& tried) {
    if (!HasWaylandPlugin()) {
        tried.push_back("Qt's Wayland platform plugin is not installed (package qt6-wayland)");
        return false;
    }
    if (WaylandAnswers(display)) {
        return true;
    }
    tried.push_back("no Wayland compositor answers on WAYLAND_DISPLAY=" + display);
    return false;
}

std::string NoDisplay(const char* programName) {
    return std::string("tavrel: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                       "to run it without one, use: xvfb-run ") +
           programName;
}

std::string NothingAnswers(const std::vector<std::string>& tried, const std::string& chosen) {
    std::string line = "tavrel: cannot open a display: ";
    if (!chosen.empty()) {
        line += "QT_QPA_PLATFORM=" + chosen + " is chosen; ";
    }
    for (const std::string& attempt : tried) {
        line += attempt + "; ";
    }
    line += "start it in a running desktop session, or set DISPLAY or WAYLAND_DISPLAY to a "
            "display server that runs";
    return chosen.empty() ? line : line + ", or unset QT_QPA_PLATFORM";
}

} // namespace

std::string ChooseDisplay(const char* programName) {
    const std::string x = Variable("DISPLAY");
    const std::string wayland = Variable("WAYLAND_DISPLAY");
    const std::string chosen = Variable("QT_QPA_PLATFORM");
    std::vector<std::string> tried;

    if (chosen.empty()) {
        if (x.empty() && wayland.empty()) {
            return NoDisplay(programName);
        }
        // A Wayland client can neither place its window nor keep it on top; XWayland can.
        if (!x.empty() && TryX(x, tried)) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            return {};
        }
        if (!wayland.empty() && TryWayland(wayland, tried)) {
            qputenv("QT_QPA_PLATFORM", "wayland");
            return {};
        }
        return NothingAnswers(tried, chosen);
    }

    // Qt tries the platforms of a list in turn, each possibly with options after a ":".
    bool named = false; // a display was named for one of them
    for (const QString& entry : QString::fromStdString(chosen).split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0);
        if (name == u"xcb") {
            named = named || !x.empty();
            if (!x.empty() && TryX(x, tried)) {
                return {};
            }
        } else if (name.startsWith(u"wayland")) {
            named = named || !wayland.empty();
            if (!wayland.empty() && TryWayland(wayland, tried)) {
                return {};
            }
        } else {
            // Offscreen, VNC, a framebuffer: Qt knows best whether they can start.
            return {};
        }
    }
    return named ? NothingAnswers(tried, chosen) : NoDisplay(programName);
}

#else

std::string ChooseDisplay(const char*) {
    return {};
}

#endif

} // namespace tavrel

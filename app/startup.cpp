#include "startup.h"

#include "Tavrel_Form.h"
#include "application.h"
#include "instance_guard.h"
#include "tavrel_config.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavrel {

namespace {

// The name the program is shipped under; the guard is named after it.
constexpr const char* BuiltInFileName = "Tavrel.exe";

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

#if defined(__linux__) || defined(__FreeBSD__)
// True when a platform was chosen that needs a display server and none is there.
bool LacksDisplay() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen == nullptr || *chosen == '\0') {
        return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
    }
    if (std::strncmp(chosen, "xcb", 3) == 0) {
        return !IsSet("DISPLAY");
    }
    if (std::strncmp(chosen, "wayland", 7) == 0) {
        return !IsSet("WAYLAND_DISPLAY");
    }
    return false;
}

// A Wayland client can neither place its window nor keep it on top; XWayland can.
void PreferX11() {
    if (!IsSet("QT_QPA_PLATFORM") && IsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}
#else
bool LacksDisplay() {
    return false;
}
void PreferX11() {}
#endif

} // namespace

int RunTavrel(int argc, char** argv, const std::function<void(TForm1&)>& shown) {
    // Taken before anything connects to the display, held until the process ends.
    const InstanceGuard guard(GuardName(BuiltInFileName));
    if (guard.state() == InstanceGuard::State::AlreadyRunning) {
        return EXIT_SUCCESS;
    }
    if (LacksDisplay()) {
        std::fprintf(stderr,
                     "tavrel: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "to run it without one, use: xvfb-run %s\n",
                     argc > 0 && argv[0] != nullptr ? argv[0] : "tavrel");
        return EXIT_FAILURE;
    }
    PreferX11();

    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrel"));
    QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tavrel.xpm")));
    QApplication::setDesktopFileName(QStringLiteral(TAVREL_APP_ID));

    TApplication application(QStringLiteral("Tavrelデータコンバート"));
    TForm1 form(application);
    application.SetMainForm(&form);
    form.show();
    if (shown) {
        shown(form);
    }
    return QApplication::exec();
}

} // namespace tavrel

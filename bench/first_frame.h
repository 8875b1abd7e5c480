// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

// Tells the start-up timer, on standard output, when the window is first shown on the
// display (its first expose) and when its first frame is painted whole, in nanoseconds of
// the system's monotonic clock; then ends the program.
class QuitAfterFirstFrame final : public QObject {
public:
    explicit QuitAfterFirstFrame(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        if (window->windowHandle() != nullptr) {
            window->windowHandle()->installEventFilter(this); // already shown
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == window_ && window_->windowHandle()) {
            window_->windowHandle()->installEventFilter(this);
        } else if (event->type() == QEvent::Expose && !exposed_) {
            exposed_ = true;
            Tell("shown");
        } else if (event->type() == QEvent::Paint && watched == window_) {
            // The window is painted first, then its children; the frame is whole once the
            // event loop runs again.
            window_->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [this] {
                Tell("painted");
                // Where asked, the frame's pixels, which the floor's must equal.
                if (const QString path = qEnvironmentVariable("TAVREL_STARTUP_FRAME");
                    !path.isEmpty()) {
                    window_->grab().save(path);
                }
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void Tell(const char* what) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%s %lld\n", what,
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
    }

    QWidget* window_;
    bool exposed_ = false;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "watchdog.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tavrel::test {

// What a modal window showed before it was closed.
struct SeenBox {
    bool isMessageBox = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool stayOnTop = false;
};

// Answers every modal window as soon as it shows: a message box with its first button,
// anything else by closing it. A box that shows while none is expected fails the running
// test at once, with its text. A box still open after the watchdog's time, because nothing
// could close it, ends the test program with its text rather than letting it hang.
class MessageBoxCatcher {
public:
    explicit MessageBoxCatcher(int watchdogMs = 20000);
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    // The next box is expected; whileOpen runs while it is open, before it is answered.
    void Expect(std::function<void()> whileOpen = {});
    // Every box from now on is expected.
    void ExpectAll() { all_ = true; }

    // The boxes seen since the last call, expected or not.
    QList<SeenBox> Take();

private:
    void Poll();

    const int watchdogMs_;
    QTimer timer_;
    int expected_ = 0;
    bool all_ = false;
    std::function<void()> whileOpen_;
    QList<SeenBox> seen_;

    Watchdog watchdog_;
};

} // namespace tavrel::test

// SPDX-License-Identifier: MIT
#include "message_box_catcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tavrel::test {

namespace {

constexpr const char* SeenProperty = "tavrelTestBoxSeen";

} // namespace

MessageBoxCatcher::MessageBoxCatcher(int watchdogMs) : watchdogMs_(watchdogMs) {
    // A box's exec() blocks the event that opened it; the timer runs in the box's own loop.
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

MessageBoxCatcher::~MessageBoxCatcher() = default;

void MessageBoxCatcher::Expect(std::function<void()> whileOpen) {
    ++expected_;
    whileOpen_ = std::move(whileOpen);
}

QList<SeenBox> MessageBoxCatcher::Take() {
    return std::exchange(seen_, {});
}

void MessageBoxCatcher::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!modal->property(SeenProperty).toBool()) {
        modal->setProperty(SeenProperty, true);
        SeenBox seen;
        seen.isMessageBox = box != nullptr;
        seen.title = modal->windowTitle();
        seen.modality = modal->windowModality();
        seen.stayOnTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (box != nullptr) {
            seen.text = box->text();
            seen.icon = box->icon();
            for (QAbstractButton* button : box->buttons()) {
                seen.buttons << button->text();
            }
        }
        seen_.append(seen);
        const QString what =
            QStringLiteral("message box \"%1\": \"%2\"").arg(seen.title, seen.text);
        watchdog_.Arm(what.toStdString(), "still open", watchdogMs_);
        if (all_ || expected_ > 0) {
            if (!all_) {
                --expected_;
            }
            if (auto whileOpen = std::exchange(whileOpen_, {})) {
                whileOpen();
            }
        } else {
            QTest::qFail(qPrintable(QStringLiteral("unexpected ") + what), __FILE__, __LINE__);
        }
    }
    if (box == nullptr || box->buttons().isEmpty()) {
        modal->close();
    } else {
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        QTest::mouseClick(ok != nullptr ? ok : box->buttons().constFirst(), Qt::LeftButton);
    }
    if (!modal->isVisible()) {
        watchdog_.Disarm();
    }
}

} // namespace tavrel::test

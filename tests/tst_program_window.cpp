// SPDX-License-Identifier: MIT
// The built program's window as the window manager sees it: its size, its place and its
// layer, on an X server of the test's own.
#include "program_test.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace tavrel::test;

namespace {

enum class Attempt { WindowSize, TitleBarDoubleClick, AltRightDrag };

} // namespace

Q_DECLARE_METATYPE(Attempt)

class TestProgramWindow : public ProgramTest {
    Q_OBJECT

private slots:
    // The base class's, and the test's own server after its programs.
    void cleanup();

    void windowHasFixedSize_data();
    void windowHasFixedSize();
    void windowResistsResizing_data();
    void windowResistsResizing();
    void windowStaysOnTop();
    void windowIsCenterd_data();
    void windowIsCenterd();

private:
    // A server of one test's own, kept until its programs have been stopped.
    std::unique_ptr<XServer> bare_;
};

void TestProgramWindow::cleanup() {
    fixture_.Cleanup();
    bare_.reset();
}

void TestProgramWindow::windowHasFixedSize_data() {
    QTest::addColumn<int>("scale");
    QTest::newRow("96 dpi") << 1;
    // A high-density desktop: everything doubles, the size stays fixed.
    QTest::newRow("scale factor 2") << 2;
}

void TestProgramWindow::windowHasFixedSize() {
    REQUIRE_X(fixture_);
    QFETCH(int, scale);
    QProcessEnvironment environment = fixture_.X()->Environment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    QString why;
    QProcess& program = fixture_.Start(environment);
    const QString window = WaitForWindow(*fixture_.X(), program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    const QSize size = ClientSize * scale;
    const std::optional<QRect> client = ClientRect(*fixture_.X(), window);
    QVERIFY(client);
    QCOMPARE(client->size(), size);

    const XServer::Result hints =
        fixture_.X()->Run(QStringLiteral("xprop"),
                          {QStringLiteral("-id"), window, QStringLiteral("WM_NORMAL_HINTS")});
    QVERIFY2(hints.Ok(), hints.err.constData());
    const QByteArray fixed =
        QStringLiteral("size: %1 by %2").arg(size.width()).arg(size.height()).toLatin1();
    QVERIFY2(hints.out.contains("program specified minimum " + fixed) &&
                 hints.out.contains("program specified maximum " + fixed),
             hints.out.constData());

    const QStringList actions =
        fixture_.X()->PropertyValues(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")),
             qPrintable(actions.join(u' ')));
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
        QVERIFY2(!actions.contains(QString::fromLatin1(action)), action);
    }
}

void TestProgramWindow::windowResistsResizing_data() {
    QTest::addColumn<Attempt>("attempt");
    QTest::newRow("resize request") << Attempt::WindowSize;
    // openbox maximises on a double click on the title bar and resizes on Alt + right drag.
    QTest::newRow("double click on the title bar") << Attempt::TitleBarDoubleClick;
    QTest::newRow("Alt + right-button drag") << Attempt::AltRightDrag;
}

void TestProgramWindow::windowResistsResizing() {
    REQUIRE_X(fixture_);
    QFETCH(Attempt, attempt);
    QString why;
    QProcess& program = fixture_.Start(fixture_.X()->Environment());
    const QString window = WaitForWindow(*fixture_.X(), program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    const std::optional<QRect> client = ClientRect(*fixture_.X(), window);
    QVERIFY(client);
    const QMargins frame = FrameExtents(*fixture_.X(), window);

    QStringList input;
    switch (attempt) {
    case Attempt::WindowSize:
        input = {QStringLiteral("windowsize"), window, QStringLiteral("600"),
                 QStringLiteral("400")};
        break;
    case Attempt::TitleBarDoubleClick:
        QVERIFY2(frame.top() > 0, "no title bar");
        input = {QStringLiteral("mousemove"),
                 QString::number(client->center().x()),
                 QString::number(client->top() - frame.top() / 2),
                 QStringLiteral("click"),
                 QStringLiteral("--repeat"),
                 QStringLiteral("2"),
                 QStringLiteral("1")};
        break;
    case Attempt::AltRightDrag:
        // Near the corner: from the middle openbox moves the window instead. The pauses let
        // it see the pointer arrive and the drag begin.
        input = {QStringLiteral("mousemove"),
                 QStringLiteral("--window"),
                 window,
                 QString::number(ClientSize.width() - 10),
                 QString::number(ClientSize.height() - 8),
                 QStringLiteral("sleep"),
                 QStringLiteral("0.1"),
                 QStringLiteral("keydown"),
                 QStringLiteral("alt"),
                 QStringLiteral("mousedown"),
                 QStringLiteral("3")};
        for (int step = 0; step < 3; ++step) {
            input << QStringLiteral("sleep") << QStringLiteral("0.1")
                  << QStringLiteral("mousemove_relative") << QStringLiteral("--sync")
                  << QStringLiteral("50") << QStringLiteral("25");
        }
        input << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
              << QStringLiteral("3") << QStringLiteral("keyup") << QStringLiteral("alt");
        break;
    }
    const XServer::Result done = fixture_.X()->Run(QStringLiteral("xdotool"), input);
    QVERIFY2(done.Ok(), done.err.constData());
    // Give the window manager time to act on it.
    QTest::qWait(500);

    const std::optional<QRect> after = ClientRect(*fixture_.X(), window);
    QVERIFY(after);
    QCOMPARE(after->size(), ClientSize);
    const QStringList state = fixture_.X()->PropertyValues(window, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(!state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")) &&
                 !state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")),
             qPrintable(state.join(u' ')));
}

void TestProgramWindow::windowStaysOnTop() {
    REQUIRE_X(fixture_);
    QString why;
    QProcess& program = fixture_.Start(fixture_.X()->Environment());
    const QString window = WaitForWindow(*fixture_.X(), program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    const QStringList state = fixture_.X()->PropertyValues(window, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state.join(u' ')));
}

void TestProgramWindow::windowIsCenterd_data() {
    QTest::addColumn<bool>("windowManager");
    // openbox centers a new window itself, but not with its frame as the program does;
    // without a window manager only the program moves it.
    QTest::newRow("openbox") << true;
    QTest::newRow("no window manager") << false;
}

void TestProgramWindow::windowIsCenterd() {
    REQUIRE_X(fixture_);
    QFETCH(bool, windowManager);
    if (!windowManager) {
        bare_ = std::make_unique<XServer>(XServer::WindowManager::None);
        QVERIFY2(bare_->Error().isEmpty(), qPrintable(bare_->Error()));
    }
    const XServer& x = windowManager ? *fixture_.X() : *bare_;

    QString why;
    QProcess& program = fixture_.Start(x.Environment());
    const QString window = WaitForWindow(x, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    const std::optional<QRect> client = ClientRect(x, window);
    QVERIFY(client);
    const QMargins frame = FrameExtents(x, window);
    QCOMPARE(frame.isNull(), !windowManager);
    const QRect framed = client->marginsAdded(frame);
    const QPoint expected(std::max(0, (x.Screen().width() - framed.width()) / 2),
                          std::max(0, (x.Screen().height() - framed.height()) / 2));
    const QPoint off = framed.topLeft() - expected;
    QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1,
             qPrintable(QStringLiteral("frame at %1,%2, expected %3,%4")
                            .arg(framed.left())
                            .arg(framed.top())
                            .arg(expected.x())
                            .arg(expected.y())));
}

QTEST_GUILESS_MAIN(TestProgramWindow)
#include "tst_program_window.moc"

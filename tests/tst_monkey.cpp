// SPDX-License-Identifier: MIT
// Random key presses and mouse clicks on the converter window, checked after every event:
// the field states the settings call for, what the fields may hold, what each command did
// and when Copy is enabled. TAVREL_MONKEY_SEED and TAVREL_MONKEY_EVENTS choose the run; a
// failure names the seed and the event, so that the run can be repeated up to it.
#include "Tavrel_Form.h"
#include "application.h"
#include "form_fixture.h"
#include "message_box_catcher.h"
#include "reference_model.h"
#include "watchdog.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

using namespace tavrel;
using namespace Qt::StringLiterals;
using tavrel::test::SeenBox;

namespace {

constexpr quint32 DefaultSeed = 20070415;
constexpr quint32 DefaultEvents = 60000;
// An event takes a millisecond or so; seconds mean it got stuck on something.
constexpr int EventDeadlineMs = 5000;
// How long the window may take to become active again after a message box.
constexpr int ActivationWaitMs = 1000;
// Past this the event has not come back at all, and only the watchdog can still report.
constexpr int HangDeadlineMs = 30000;
// How many of the events before a failure its report lists.
constexpr std::size_t HistoryLength = 12;

// One key as a keyboard delivers it: the key, the text it types and the modifiers held.
struct Key {
    Qt::Key key = Qt::Key_unknown;
    QString text;
    Qt::KeyboardModifiers modifiers;
    QString name;
};

struct Event {
    bool isClick = false;
    // On a field only: it selects a word there, and pressed on a button it would be two
    // commands.
    bool isDoubleClick = false;
    // The clicked widget, or the one with the focus that gets the key.
    QWidget* target = nullptr;
    Key key;
    // Put on the clipboard before a paste.
    std::optional<QString> clipboard;
};

enum class Command { None, Go, Cls, Info, Copy };

// The window as it was before an event.
struct Snapshot {
    std::array<QString, 5> texts;
    bool hexToDecimal = true;
    bool nibble = false;
    QString clipboard;
};

// The keys that press the push button with the focus.
bool PressesButton(const Key& key) {
    return key.key == Qt::Key_Return || key.key == Qt::Key_Enter || key.key == Qt::Key_Space;
}

// A text for a failure message: short, with anything outside printable ASCII spelt out.
QString Shown(const QString& text) {
    constexpr qsizetype shownLength = 24;
    QString shown;
    for (qsizetype i = 0; i < text.size() && i < shownLength; ++i) {
        const char16_t c = text.at(i).unicode();
        shown +=
            c >= 0x20 && c < 0x7F ? QString(QChar(c)) : u"\\u%1"_s.arg(int(c), 4, 16, QChar(u'0'));
    }
    if (text.size() > shownLength) {
        shown += u"... (%1 units)"_s.arg(text.size());
    }
    return u"\""_s + shown + u"\""_s;
}

// ---- The model of the commands, on the tests' reference model of the conversions -------

std::u16string Core(const QString& text) {
    return text.toStdU16String();
}

QString Shown(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

struct GoOutcome {
    std::array<QString, 5> texts;
    // Ten digits above the 32-bit range: the error box, and nothing changes.
    bool raises = false;
};

GoOutcome ModelGo(const Snapshot& before) {
    GoOutcome outcome{before.texts, false};
    std::array<QString, 5>& texts = outcome.texts;
    if (before.hexToDecimal) {
        // Byte mode reads two fields, whatever the other two hold.
        const std::array<std::u16string, 4> fields{Core(texts[0]), Core(texts[1]),
                                                   before.nibble ? Core(texts[2]) : u"",
                                                   before.nibble ? Core(texts[3]) : u""};
        texts[4] = Shown(
            reference::HexToDecimal({fields[0], fields[1], fields[2], fields[3]}, before.nibble));
        return outcome;
    }
    const reference::Split split = reference::DecimalToHex(Core(texts[4]), before.nibble);
    switch (split.outcome) {
    case reference::Split::Outcome::Raises:
        outcome.raises = true;
        break;
    case reference::Split::Outcome::Refused:
        texts[0] = u"NG"_s;
        texts[1].clear();
        texts[2].clear();
        texts[3].clear();
        break;
    case reference::Split::Outcome::Bytes:
        // In byte mode the nibble fields keep what they held.
        for (std::size_t i = 0; i < (before.nibble ? 4U : 2U); ++i) {
            texts[i] = Shown(reference::ByteText(split.bytes[i]));
        }
        break;
    }
    return outcome;
}

// Counts for the closing summary, to see what a seed reached.
struct Tally {
    int clicks = 0;
    int keys = 0;
    int pastes = 0;
    int goConverted = 0;
    int goRefused = 0;
    int goRaised = 0;
    int cls = 0;
    int info = 0;
    int copy = 0;
};

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void randomEvents();

private:
    Event NextEvent();
    Event DrawEvent();
    QString DrawClipboardText();
    Command CommandOf(const Event& event) const;
    Snapshot Take() const;
    void Send(const Event& event);
    QString Describe(const Event& event) const;
    QString CheckFields() const;
    QString CheckCommand(Command command, const Snapshot& before, const QList<SeenBox>& boxes);
    QString CheckCopy() const;

    std::array<QLineEdit*, 5> Fields() const {
        return {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5};
    }

    std::unique_ptr<test::FormFixture> fixture;
    TForm1* form = nullptr;
    std::optional<QRandomGenerator> random;
    std::vector<Key> specialKeys;
    std::vector<QWidget*> clickTargets;
    QStringList pasteTexts;
    QString longDigits;
    QString longBytes;
    // Copy is enabled exactly when the last GO converted and no CLS came after it.
    bool copyExpected = false;
    Tally tally;
    // Yellow, the window's and the menu's backgrounds, as the desktop defines them.
    std::array<QColor, 3> colors;
};

void TestMonkey::init() {
    fixture = std::make_unique<test::FormFixture>();
    form = &fixture->Form();
    QVERIFY(fixture->Show());
    colors = {QColor(255, 255, 0),
              QApplication::palette("QLineEdit").color(QPalette::Active, QPalette::Base),
              QApplication::palette("QMenu").color(QPalette::Active, QPalette::Window)};

    auto key = [](Qt::Key code, const char16_t* text, Qt::KeyboardModifiers modifiers,
                  const char16_t* name) {
        return Key{code, QString::fromUtf16(text), modifiers, QString::fromUtf16(name)};
    };
    specialKeys = {
        key(Qt::Key_Return, u"\r", Qt::NoModifier, u"Enter"),
        key(Qt::Key_Enter, u"\r", Qt::KeypadModifier, u"keypad Enter"),
        key(Qt::Key_Tab, u"\t", Qt::NoModifier, u"Tab"),
        key(Qt::Key_Backtab, u"", Qt::ShiftModifier, u"Shift+Tab"),
        key(Qt::Key_Space, u" ", Qt::NoModifier, u"Space"),
        key(Qt::Key_Up, u"", Qt::NoModifier, u"Up"),
        key(Qt::Key_Down, u"", Qt::NoModifier, u"Down"),
        key(Qt::Key_Left, u"", Qt::NoModifier, u"Left"),
        key(Qt::Key_Right, u"", Qt::NoModifier, u"Right"),
        key(Qt::Key_Escape, u"\x1b", Qt::NoModifier, u"Escape"),
        key(Qt::Key_Backspace, u"\b", Qt::NoModifier, u"Backspace"),
        key(Qt::Key_Delete, u"\x7f", Qt::NoModifier, u"Delete"),
        key(Qt::Key_Home, u"", Qt::NoModifier, u"Home"),
        key(Qt::Key_End, u"", Qt::NoModifier, u"End"),
        key(Qt::Key_A, u"\x01", Qt::ControlModifier, u"Ctrl+A"),
        key(Qt::Key_C, u"\x03", Qt::ControlModifier, u"Ctrl+C"),
        key(Qt::Key_X, u"\x18", Qt::ControlModifier, u"Ctrl+X"),
        key(Qt::Key_Z, u"\x1a", Qt::ControlModifier, u"Ctrl+Z"),
    };
    // Never END: it closes the window and with it the run.
    clickTargets = {form->Edit1,       form->Edit2,        form->Edit3,        form->Edit4,
                    form->Edit5,       form->RadioButton1, form->RadioButton2, form->CheckBox1,
                    form->Button1,     form->Button2,      form->Button4,      form->Button5,
                    form->StaticText1, form->StaticText2};
    // Outside ASCII: fullwidth digits and letter, an accent, an emoji (two units), hiragana,
    // letters whose capital is ASCII or two letters, a lone surrogate.
    pasteTexts = {u"０１"_s,   u"ｆ"_s, u"é"_s, u"\U0001F600"_s,       u"a\U0001F600"_s,
                  u"\u3042"_s, u"ı"_s,  u"ß"_s, QString(QChar(0xD800))};
    pasteTexts << u"NG"_s << u"9999999999"_s << u"2147483648"_s << u"4294967295"_s
               << u"2147483647"_s << u"00000000001"_s << u"16383"_s << u"16384"_s << u"0"_s;
    pasteTexts << u"7F"_s << u"7f"_s << u"7f7f"_s << u"ff"_s << u"00"_s << u"12a"_s << u"-1"_s
               << u"$7F"_s << u" 12"_s << u"1\n2"_s << QString();
    copyExpected = false;
    tally = {};
}

void TestMonkey::cleanup() {
    form = nullptr;
    fixture.reset();
}

// ---- Events ----------------------------------------------------------------------------

Event TestMonkey::NextEvent() {
    for (;;) {
        Event event = DrawEvent();
        // Enter or Space would press END when it has the focus.
        if (event.isClick || event.target != form->Button3 || !PressesButton(event.key)) {
            return event;
        }
    }
}

Event TestMonkey::DrawEvent() {
    Event event;
    const quint32 roll = random->bounded(100U);
    if (roll < 3) {
        event.isClick = true;
        event.isDoubleClick = true;
        event.target = Fields()[random->bounded(static_cast<quint32>(Fields().size()))];
        return event;
    }
    if (roll < 20) {
        event.isClick = true;
        event.target = clickTargets[random->bounded(static_cast<quint32>(clickTargets.size()))];
        return event;
    }
    event.target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                          : static_cast<QWidget*>(form);
    if (roll < 28) {
        event.key = {Qt::Key_V, u"\x16"_s, Qt::ControlModifier, u"Ctrl+V"_s};
        event.clipboard = DrawClipboardText();
    } else if (roll < 53) {
        const int digit = static_cast<int>(random->bounded(10U));
        event.key = {static_cast<Qt::Key>(Qt::Key_0 + digit), QString::number(digit),
                     Qt::NoModifier, QString::number(digit)};
    } else if (roll < 63) {
        // Mostly the hex letters, in either case.
        const int letter =
            static_cast<int>(random->bounded(4U) != 0 ? random->bounded(6U) : random->bounded(26U));
        const bool capital = random->bounded(2U) != 0;
        const QString text = QChar(static_cast<char16_t>((capital ? u'A' : u'a') + letter));
        event.key = {static_cast<Qt::Key>(Qt::Key_A + letter), text,
                     capital ? Qt::ShiftModifier : Qt::NoModifier, text};
    } else if (roll < 73) {
        // Enter walks the fields to GO, so it comes often.
        event.key = specialKeys.front();
    } else {
        event.key = specialKeys[random->bounded(static_cast<quint32>(specialKeys.size()))];
    }
    return event;
}

QString TestMonkey::DrawClipboardText() {
    const quint32 roll = random->bounded(100U);
    if (roll < 2) {
        return random->bounded(2U) != 0 ? longDigits : longBytes;
    }
    if (roll < 35) {
        return pasteTexts[random->bounded(static_cast<quint32>(pasteTexts.size()))];
    }
    if (roll < 60) {
        // Ten digits above the 32-bit range.
        return QString::number(2147483648ULL + random->bounded(7852516352ULL));
    }
    if (roll < 70) {
        // Ten digits that fit 32 bits yet are far above the largest data value.
        return QString::number(1000000000ULL + random->bounded(1147483648ULL));
    }
    static const QString alphabet = u"0123456789abcdefABCDEFgxGX -Ｆ０é\u3042"_s;
    QString text;
    const quint32 length = 1 + random->bounded(12U);
    for (quint32 i = 0; i < length; ++i) {
        text += alphabet.at(random->bounded(static_cast<quint32>(alphabet.size())));
    }
    return text;
}

Command TestMonkey::CommandOf(const Event& event) const {
    if (event.isDoubleClick || (!event.isClick && !PressesButton(event.key))) {
        return Command::None;
    }
    if (event.target == form->Button1) {
        return Command::Go;
    }
    if (event.target == form->Button2) {
        return Command::Cls;
    }
    if (event.target == form->Button4) {
        return Command::Info;
    }
    if (event.target == form->Button5 && form->Button5->isEnabled()) {
        return Command::Copy;
    }
    return Command::None;
}

Snapshot TestMonkey::Take() const {
    Snapshot snapshot;
    const auto fields = Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        snapshot.texts[i] = fields[i]->text();
    }
    snapshot.hexToDecimal = form->RadioButton1->isChecked();
    snapshot.nibble = form->CheckBox1->isChecked();
    return snapshot;
}

void TestMonkey::Send(const Event& event) {
    if (event.isDoubleClick) {
        ++tally.clicks;
        QTest::mouseDClick(event.target, Qt::LeftButton);
        return;
    }
    if (event.isClick) {
        ++tally.clicks;
        QTest::mouseClick(event.target, Qt::LeftButton);
        return;
    }
    ++tally.keys;
    if (event.clipboard) {
        ++tally.pastes;
        QGuiApplication::clipboard()->setText(*event.clipboard);
    }
    QTest::sendKeyEvent(QTest::Click, event.target, event.key.key, event.key.text,
                        event.key.modifiers);
}

QString TestMonkey::Describe(const Event& event) const {
    QString settings = form->RadioButton1->isChecked() ? u"hex→dec"_s : u"dec→hex"_s;
    settings += form->CheckBox1->isChecked() ? u", nibble"_s : u", byte"_s;
    QStringList texts;
    for (QLineEdit* edit : Fields()) {
        texts << Shown(edit->text());
    }
    const QString state = u" [%1; fields %2]"_s.arg(settings, texts.join(u' '));
    if (event.isClick) {
        return (event.isDoubleClick ? u"double click on "_s : u"click on "_s) +
               event.target->objectName() + state;
    }
    QString what = u"key "_s + event.key.name + u" to "_s + event.target->objectName();
    if (event.clipboard) {
        what += u" with clipboard "_s + Shown(*event.clipboard);
    }
    return what + state;
}

// ---- Checks ----------------------------------------------------------------------------

// The field states of the settings, and what the fields may hold.
QString TestMonkey::CheckFields() const {
    QStringList problems;
    if (form->RadioButton1->isChecked() == form->RadioButton2->isChecked()) {
        problems << u"both direction buttons are in the same state"_s;
    }
    const bool hex = form->RadioButton1->isChecked();
    const bool nibble = form->CheckBox1->isChecked();
    const QColor& yellow = colors[0];
    const QColor& window = colors[1];
    const QColor& menu = colors[2];
    auto expect = [&problems](QLineEdit* edit, const QColor& color, bool enabled, bool readOnly) {
        const QColor shown = edit->palette().color(QPalette::Active, QPalette::Base);
        if (shown != color) {
            problems << u"%1 has color %2, expected %3"_s.arg(edit->objectName(), shown.name(),
                                                              color.name());
        }
        if (edit->isEnabled() != enabled) {
            problems << edit->objectName() + (enabled ? u" is disabled"_s : u" is enabled"_s);
        }
        if (edit->isReadOnly() != readOnly) {
            problems << edit->objectName() + (readOnly ? u" is editable"_s : u" is read-only"_s);
        }
        if (edit->testAttribute(Qt::WA_InputMethodEnabled)) {
            problems << edit->objectName() + u" takes input-method text"_s;
        }
    };
    for (QLineEdit* edit : {form->Edit1, form->Edit2}) {
        expect(edit, hex ? yellow : window, true, !hex);
    }
    for (QLineEdit* edit : {form->Edit3, form->Edit4}) {
        expect(edit, !nibble ? menu : hex ? yellow : window, nibble, !hex);
    }
    expect(form->Edit5, hex ? window : yellow, true, hex);

    for (QLineEdit* edit : Fields()) {
        const QString text = edit->text();
        if (edit != form->Edit5 && text.size() > 2) {
            problems << edit->objectName() + u" holds "_s + Shown(text);
        }
        for (QChar c : text) {
            if (c >= u'a' && c <= u'z') {
                problems << edit->objectName() + u" holds a small letter: "_s + Shown(text);
                break;
            }
        }
    }
    if (!form->isVisible()) {
        problems << u"the window has closed"_s;
    }
    if (QApplication::activeModalWidget() != nullptr) {
        problems << u"a modal window is still open"_s;
    }
    return problems.join(u"; "_s);
}

// What the command did: its results from the model, and the message box it may show.
QString TestMonkey::CheckCommand(Command command, const Snapshot& before,
                                 const QList<SeenBox>& boxes) {
    QStringList problems;
    const Snapshot after = Take();
    auto expectTexts = [&](const std::array<QString, 5>& expected) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (after.texts[i] != expected[i]) {
                problems << u"Edit%1 holds %2, expected %3"_s.arg(i + 1).arg(Shown(after.texts[i]),
                                                                             Shown(expected[i]));
            }
        }
    };
    auto expectBox = [&](const QString& title, QMessageBox::Icon icon, const QString& text) {
        if (boxes.size() != 1) {
            problems << u"%1 message boxes, expected one"_s.arg(boxes.size());
            return;
        }
        const SeenBox& box = boxes.constFirst();
        if (!box.isMessageBox || box.title != title || box.icon != icon ||
            box.buttons.size() != 1 || (!text.isEmpty() && box.text != text)) {
            problems << u"message box \"%1\": \"%2\", expected \"%3\": \"%4\""_s.arg(
                box.title, box.text, title, text);
        }
    };
    bool raised = false;
    switch (command) {
    case Command::None:
        if (after.hexToDecimal != before.hexToDecimal) {
            // The fields of the new input side are emptied, the others kept.
            std::array<QString, 5> expected = before.texts;
            if (after.hexToDecimal) {
                expected[4].clear();
            } else {
                std::fill_n(expected.begin(), 4, QString());
            }
            expectTexts(expected);
        } else if (after.nibble != before.nibble) {
            expectTexts(before.texts);
        }
        break;
    case Command::Go: {
        const GoOutcome outcome = ModelGo(before);
        expectTexts(outcome.texts);
        raised = outcome.raises;
        if (outcome.raises) {
            ++tally.goRaised;
            expectBox(fixture->Application().Title(), QMessageBox::Critical,
                      u"'"_s + before.texts[4] + u"' は整数ではありません."_s);
            break;
        }
        copyExpected = before.hexToDecimal ? after.texts[4] != u"NG"_s : after.texts[0] != u"NG"_s;
        ++(copyExpected ? tally.goConverted : tally.goRefused);
        break;
    }
    case Command::Cls:
        ++tally.cls;
        expectTexts({});
        copyExpected = false;
        break;
    case Command::Info:
        ++tally.info;
        expectTexts(before.texts);
        expectBox(u"バージョン情報"_s, QMessageBox::Information, {});
        break;
    case Command::Copy: {
        ++tally.copy;
        expectTexts(before.texts);
        QString expected;
        if (before.hexToDecimal) {
            // An empty result selects nothing, and nothing is copied.
            expected = before.texts[4].isEmpty() ? before.clipboard : before.texts[4];
        } else {
            QStringList bytes{before.texts[0], before.texts[1]};
            if (before.nibble) {
                bytes << before.texts[2] << before.texts[3];
            }
            expected = bytes.join(u' ');
        }
        const QString copied = QGuiApplication::clipboard()->text();
        if (copied != expected) {
            problems << u"Copy put %1 on the clipboard, expected %2"_s.arg(Shown(copied),
                                                                           Shown(expected));
        }
        break;
    }
    }
    if (command != Command::Info && !raised && !boxes.isEmpty()) {
        problems << u"unexpected message box \"%1\": \"%2\""_s.arg(boxes.constFirst().title,
                                                                   boxes.constFirst().text);
    }
    if (command != Command::None &&
        (after.hexToDecimal != before.hexToDecimal || after.nibble != before.nibble)) {
        problems << u"the command changed the settings"_s;
    }
    return problems.join(u"; "_s);
}

QString TestMonkey::CheckCopy() const {
    if (form->Button5->isEnabled() == copyExpected) {
        return {};
    }
    return copyExpected ? u"Copy is disabled after a converting GO"_s
                        : u"Copy is enabled, yet no GO has converted since the last CLS or "
                          u"refused GO"_s;
}

// ---- The run ---------------------------------------------------------------------------

void TestMonkey::randomEvents() {
    bool ok = true;
    const quint32 seed = qEnvironmentVariableIsSet("TAVREL_MONKEY_SEED")
                             ? qEnvironmentVariable("TAVREL_MONKEY_SEED").toUInt(&ok)
                             : DefaultSeed;
    QVERIFY2(ok, "TAVREL_MONKEY_SEED is not a number");
    const quint32 events = qEnvironmentVariableIsSet("TAVREL_MONKEY_EVENTS")
                               ? qEnvironmentVariable("TAVREL_MONKEY_EVENTS").toUInt(&ok)
                               : DefaultEvents;
    QVERIFY2(ok, "TAVREL_MONKEY_EVENTS is not a number");
    qInfo("seed %u, %u events (TAVREL_MONKEY_SEED, TAVREL_MONKEY_EVENTS)", seed, events);

    random.emplace(seed);
    longDigits.clear();
    for (int i = 0; i < 100000; ++i) {
        longDigits += QChar(static_cast<char16_t>(u'0' + random->bounded(10U)));
    }
    longBytes = u"7f"_s.repeated(50000);

    // QTest warns of every key a widget ignores, Escape on a field for one, and the
    // offscreen platform of every message box and of the window raised after it.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type != QtWarningMsg ||
                (message != u"Keyboard event not accepted by receiving widget"_s &&
                 message != u"This plugin does not support propagateSizeHints()"_s &&
                 message != u"This plugin does not support raise()"_s)) {
                previous(type, context, message);
            }
        });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

    // Every box is checked against the command that opened it.
    test::MessageBoxCatcher closer;
    closer.ExpectAll();
    tavrel::test::Watchdog watchdog;
    std::deque<QString> history;
    QElapsedTimer elapsed;
    elapsed.start();
    const QString initial = CheckFields();
    QVERIFY2(initial.isEmpty(), qPrintable(initial));

    for (quint32 index = 0; index < events; ++index) {
        const Event event = NextEvent();
        const Command command = CommandOf(event);
        const QString description = u"#%1 "_s.arg(index) + Describe(event);
        Snapshot before = Take();
        if (command == Command::Copy) {
            before.clipboard = QGuiApplication::clipboard()->text();
        }

        const QDeadlineTimer deadline(EventDeadlineMs);
        watchdog.Arm(u"seed %1, event %2"_s.arg(QString::number(seed), description).toStdString(),
                     "did not return", HangDeadlineMs);
        QString escaped;
        try {
            Send(event);
            QCoreApplication::processEvents();
        } catch (const std::exception& error) {
            escaped = QString::fromUtf8(error.what());
        } catch (...) {
            escaped = u"?"_s;
        }
        const bool late = deadline.hasExpired();
        // A closed message box gives the activation back to the window only later.
        const bool active =
            form->isActiveWindow() || QTest::qWaitForWindowActive(form, ActivationWaitMs);
        watchdog.Disarm();

        QStringList problems;
        if (!escaped.isNull()) {
            problems << u"an exception reached the event loop: "_s + escaped;
        }
        if (late) {
            problems << u"the event took more than %1 ms"_s.arg(EventDeadlineMs);
        }
        if (!active) {
            problems << u"the window is no longer active"_s;
        }
        for (const QString& problem :
             {CheckCommand(command, before, closer.Take()), CheckFields(), CheckCopy()}) {
            if (!problem.isEmpty()) {
                problems << problem;
            }
        }
        if (!problems.isEmpty()) {
            for (const QString& earlier : history) {
                qInfo("  after %s", qPrintable(earlier));
            }
            QFAIL(qPrintable(u"seed %1, event %2: %3 (repeat with TAVREL_MONKEY_SEED=%1 "
                             u"TAVREL_MONKEY_EVENTS=%4)"_s.arg(QString::number(seed), description,
                                                               problems.join(u"; "_s),
                                                               QString::number(index + 1))));
        }
        history.push_back(description);
        if (history.size() > HistoryLength) {
            history.pop_front();
        }
    }
    qInfo("%u events in %.1f s: %d clicks, %d keys (%d pastes); GO %d converted, %d refused, "
          "%d raised; CLS %d, Info %d, Copy %d",
          events, static_cast<double>(elapsed.elapsed()) / 1000.0, tally.clicks, tally.keys,
          tally.pastes, tally.goConverted, tally.goRefused, tally.goRaised, tally.cls, tally.info,
          tally.copy);
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"

// SPDX-License-Identifier: MIT
// The converter window, driven by real key and mouse events.
#include "Tavrel_Form.h"
#include "application.h"
#include "form_fixture.h"
#include "message_box_catcher.h"
#include "tavrel_config.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with its own macro, while Clang is asked through
// __has_feature. Both ways end in TAVREL_ASAN, so the code below tests a single name.
#define TAVREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if because a preprocessor without __has_feature would have to
// parse the call with its argument if it stood on the same line as the defined() test, and would
// reject it.
#define TAVREL_ASAN 1
#endif
#endif
#if defined(TAVREL_ASAN)
// The address sanitizer's allocator replaces malloc and keeps its own figures; GCC ships no
// header for them.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tavrel;
using tavrel::test::SeenBox;

namespace {

// Says which side is the input. In HexToDecimal the byte fields Edit1 to Edit4 take keys and Edit5
// shows the result; in DecimalToHex the roles are exchanged.
enum class Direction { HexToDecimal, DecimalToHex };
// The ways in which the program itself, not the user, sets a field's text in
// programTextStartsFreshHistory: emptying by CLS, emptying by a change of direction, and writing a
// result by GO.
enum class ProgramText { Cls, SwitchAndBack, Go };
// Whether fieldColorsOnScreen keeps the palette the window was built with or changes it while the
// window is already up.
enum class Colors { StartUp, ChangedAfterStartUp };

// The colors as the desktop defines them, read here rather than from the form's code.
QColor Yellow() {
    return {255, 255, 0};
}
// Asked of the application on each call and not stored, so after SetDesktopPalette it gives the
// new theme's color. The class name picks a palette set specially for line edits, if the platform
// has one.
QColor WindowBackground() {
    return QApplication::palette("QLineEdit").color(QPalette::Active, QPalette::Base);
}
// The color expected in the nibble fields while they are disabled. Like WindowBackground it
// follows the palette in force at the moment of the call.
QColor MenuBackground() {
    return QApplication::palette("QMenu").color(QPalette::Active, QPalette::Window);
}

// Contrast of two colors, by the relative luminance of sRGB.
double ContrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& color) {
        // Undoes the sRGB transfer curve, since luminance adds up linear light and not the stored
        // 0 to 255 values. The curve has a straight piece near black, which is why small values
        // take the other branch.
        auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
               0.0722 * channel(color.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme: light text on dark window and field backgrounds.
QPalette DarkPalette() {
    QPalette dark = QApplication::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(48, 48, 52));
        dark.setColor(group, QPalette::Base, QColor(30, 30, 34));
        dark.setColor(group, QPalette::Button, QColor(60, 60, 64));
        dark.setColor(group, QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(group, QPalette::Text, QColor(230, 230, 230));
        dark.setColor(group, QPalette::ButtonText, QColor(230, 230, 230));
    }
    // Has to come after the loop, which has just given the disabled group the light text too. This
    // grey has a contrast of only about 1.9 against the dark window color, so a field that took
    // its disabled text straight from the palette would miss the 4.5 that disabledFieldsReadable
    // asks for.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(90, 90, 94));
    return dark;
}

// A new desktop palette, delivered as the event loop delivers a theme change.
void SetDesktopPalette(const QPalette& palette) {
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
}

// The background painted inside a field's frame, away from any text.
QColor PaintedBackground(QWidget* edit) {
    const QImage image = edit->grab().toImage();
    return image.pixelColor(image.width() - 4, image.height() / 2);
}

// Bytes the allocator has handed out and not yet taken back; -1 where it cannot tell.
qint64 AllocatedBytes() {
#if defined(TAVREL_ASAN)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    // Both the heap and the large blocks it maps apart.
    const struct mallinfo2 figures = mallinfo2();
    return static_cast<qint64>(figures.uordblks + figures.hblkhd);
#else
    return -1;
#endif
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and takes the rows of a test
// from the slot of the same name ending in _data. init and cleanup surround each row and not just
// each test, so a row starts with a new window in its start-up state: hex to decimal, byte mode,
// all fields empty. Tests that do not call SetUp rely on that state.
class TestForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialState_data();
    void initialState();
    void windowSettings();
    void tabOrder_data();
    void tabOrder();
    void typing_data();
    void typing();
    void undoAfterTyping_data();
    void undoAfterTyping();
    void paste_data();
    void paste();
    void programTextStartsFreshHistory_data();
    void programTextStartsFreshHistory();
    void memoryStaysBounded_data();
    void memoryStaysBounded();
    void selectionShownOnlyWithFocus();
    void clicksAnywhereOnTheControl_data();
    void clicksAnywhereOnTheControl();
    void toolTips();
    void fieldColorsOnScreen_data();
    void fieldColorsOnScreen();
    void disabledFieldsReadable_data();
    void disabledFieldsReadable();
    void yellowFieldsKeepDarkText();

    void goHexToDecimal_data();
    void goHexToDecimal();
    void goDecimalToHex_data();
    void goDecimalToHex();
    void goDecimalToHexByteModeKeepsNibbleFields();
    void ngLeftInFirstFieldIsRefused();
    void goTwiceAndFailureAfterSuccess();
    void conversionErrorChangesNothing();

    void stateTable_data();
    void stateTable();
    void switchingEmptiesAndKeeps();
    void radioArrowKeys();

    void copy_data();
    void copy();
    void copyAfterDirectionChange_data();
    void copyAfterDirectionChange();
    void clearFields();
    void infoBox_data();
    void infoBox();
    void errorTextFullStop_data();
    void errorTextFullStop();
    void endClosesWindow();
    void enterNavigation_data();
    void enterNavigation();
    void typingWithEnterEndsInConversion();
    void keysThatDoNothing_data();
    void keysThatDoNothing();

private:
    QWidget* Focused() const { return QApplication::focusWidget(); }
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Leaves the window in the wanted direction and mode. It clicks a control only where the
    // setting differs, so calling it with the present settings changes neither texts nor focus.
    void SetUp(Direction direction, bool nibble);
    void TypeInto(QLineEdit* edit, const QString& text);
    void PressGo() { Click(form->Button1); }
    // Takes the number in the field's name, 1 to 6, not an index from 0.
    QLineEdit* Field(int index) const;
    // A click on GO as the window system delivers it, so that a modal box can block it.
    void ClickGoThroughWindow();

    // Recorded once before the first test; cleanup compares against it and restores it, so that a
    // theme set by one row does not reach the next.
    QPalette startUpPalette;
    std::unique_ptr<test::FormFixture> fixture;
    std::unique_ptr<test::MessageBoxCatcher> boxes;
    // Points into the form held by the fixture and owns nothing. It is valid between init and
    // cleanup and is reset before the fixture goes.
    TForm1* form = nullptr;
};

void TestForm::initTestCase() {
    startUpPalette = QApplication::palette();
}

// The catcher for message boxes is put in place before the window exists, and cleanup removes it
// after the window is gone, so it spans the window's whole life. The tests need the window on
// screen, because focus and painted colors are read from it.
void TestForm::init() {
    boxes = std::make_unique<test::MessageBoxCatcher>();
    fixture = std::make_unique<test::FormFixture>();
    form = &fixture->Form();
    QVERIFY(fixture->Show());
}

void TestForm::cleanup() {
    form = nullptr;
    fixture.reset();
    boxes.reset();
    // Tests that leave the palette alone skip the restoring and its round of events. The form is
    // already destroyed at this point, so it no longer sees the change back.
    if (QApplication::palette() != startUpPalette) {
        SetDesktopPalette(startUpPalette);
    }
}

void TestForm::ClickGoThroughWindow() {
    QWindow* window = form->windowHandle();
    // The click goes to the top-level QWindow, so the button's center has to be mapped into the
    // form's coordinates first. Click, in contrast, hands its events straight to the widget.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      form->Button1->mapTo(form, form->Button1->rect().center()));
}

QLineEdit* TestForm::Field(int index) const {
    // The table is built on each call because the form is a new one for each row. There is no
    // range check: an index outside 1 to 6 would read beyond the table.
    QLineEdit* const fields[] = {form->Edit1, form->Edit2, form->Edit3,
                                 form->Edit4, form->Edit5, form->Edit6};
    return fields[index - 1];
}

// Reaches a setting by clicking the controls, as a user does.
void TestForm::SetUp(Direction direction, bool nibble) {
    if (nibble != form->CheckBox1->isChecked()) {
        Click(form->CheckBox1);
    }
    // Compares wish and state as two truth values, so one test covers both directions. With
    // DecimalToHex wanted and RadioButton1 checked it reads false != true, and RadioButton2 is
    // clicked.
    if ((direction == Direction::HexToDecimal) != form->RadioButton1->isChecked()) {
        Click(direction == Direction::HexToDecimal ? form->RadioButton1 : form->RadioButton2);
    }
    // Inside a helper a failed QCOMPARE marks the test as failed but returns only from the helper,
    // so the calling test still runs on.
    QCOMPARE(form->CheckBox1->isChecked(), nibble);
    QCOMPARE(form->RadioButton1->isChecked(), direction == Direction::HexToDecimal);
}

// Focuses a field by Tab-free means (a click) and types into it, replacing its text.
void TestForm::TypeInto(QLineEdit* edit, const QString& text) {
    Click(edit);
    QCOMPARE(Focused(), edit);
    // The old text has to go first, because a byte field holds two characters at most: with 7F
    // still in it, the new keys would be refused.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// ---------------------------------------------------------------------------------------
// Layout and controls

void TestForm::initialState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");

    // The name is used twice, as the label of the row and as the object name by which initialState
    // finds the widget. Most controls start enabled and visible, so just the exceptions spell out
    // the last two arguments.
    auto row = [](const char* name, QRect geometry, const QString& text, const QString& hint,
                  bool enabled = true, bool visible = true) {
        QTest::newRow(name) << QString::fromLatin1(name) << geometry << text << hint << enabled
                            << visible;
    };
    row("Edit1", {96, 0, 25, 20}, {}, QStringLiteral("データ第1バイト（MSB）"));
    row("Edit2", {128, 0, 25, 20}, {}, QStringLiteral("データ第2バイト（LSB）"));
    // Edit3 and Edit4 start disabled because the window opens in byte mode, where just the first
    // two fields count.
    row("Edit3", {160, 0, 25, 20}, {}, QStringLiteral("データ第3バイト"), false);
    row("Edit4", {192, 0, 25, 20}, {}, QStringLiteral("データ第4バイト"), false);
    row("Edit5", {96, 24, 89, 20}, {}, QStringLiteral("10進数データ"));
    row("RadioButton1", {16, 48, 121, 17}, QStringLiteral("16進数⇒10進数"),
        QStringLiteral("16進数データから10進数データへの変換"));
    row("RadioButton2", {16, 64, 121, 17}, QStringLiteral("10進数⇒16進数"),
        QStringLiteral("10進数データから16進数データへの変換"));
    row("CheckBox1", {232, 0, 57, 17}, QStringLiteral("ニブル"),
        QStringLiteral("ニブルデータの場合はチェックしてください。"));
    row("Button1", {200, 32, 33, 17}, QStringLiteral("GO"), QStringLiteral("計算"));
    row("Button2", {200, 56, 33, 17}, QStringLiteral("CLS"), QStringLiteral("クリア"));
    row("Button3", {240, 56, 33, 17}, QStringLiteral("END"), QStringLiteral("終了"));
    row("Button4", {160, 56, 33, 17}, QStringLiteral("Info"), QStringLiteral("バージョン情報"));
    // Copy starts disabled because there is no result yet; a successful GO enables it.
    row("Button5", {240, 32, 33, 17}, QStringLiteral("Copy"),
        QStringLiteral("出力結果をクリップボードへコピー"), false);
    // The one hidden control. Copy puts the joined bytes into it in the decimal to hex direction,
    // which the copy test checks.
    row("Edit6", {264, 80, 33, 20}, {}, {}, true, false);
}

void TestForm::initialState() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);

    auto* widget = form->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->toolTip(), hint);
    QCOMPARE(widget->accessibleDescription(), hint);
    QCOMPARE(widget->isEnabled(), enabled);
    QCOMPARE(widget->isVisible(), visible);
    QCOMPARE(widget->font().pixelSize(), 12);
    // Tooltips after 500 ms, shown for 2500 ms.
    if (!hint.isEmpty()) {
        QCOMPARE(widget->toolTipDuration(), 2500);
        // The wait before a tooltip appears is a hint of the style and not a property of the
        // widget, so it is asked of the style in use for this very widget. How long the tip stays
        // is set on the widget itself.
        QCOMPARE(widget->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, widget), 500);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(edit->text(), text);
        // In the opening direction, hex to decimal, Edit5 is the output, hence read-only. The
        // hidden Edit6 is not.
        QCOMPARE(edit->isReadOnly(), name == u"Edit5");
        // Compares two truth values: the limit of two characters must be there on Edit1 to Edit4
        // and must be absent on Edit5 and Edit6.
        QCOMPARE(edit->maxLength() == 2, name != u"Edit5" && name != u"Edit6");
        if (name != u"Edit6") {
            QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
            // Three cases in order: the output field has the plain window background, an enabled
            // input field is yellow, and a disabled field has the menu background.
            const QColor expected = name == u"Edit5"    ? WindowBackground()
                                    : edit->isEnabled() ? Yellow()
                                                        : MenuBackground();
            // A disabled field is drawn with the disabled group of its palette, so a color set for
            // the active group alone would be lost when nibble mode goes off. Both groups have to
            // agree.
            for (auto group : {QPalette::Active, QPalette::Disabled}) {
                QCOMPARE(edit->palette().color(group, QPalette::Base), expected);
            }
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->isChecked(), name == u"RadioButton1");
    }
}

void TestForm::windowSettings() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Tavrelデータコンバート"));
    QCOMPARE(form->size(), QSize(295, 88));
    QCOMPARE(form->minimumSize(), QSize(295, 88));
    // The same size as minimum and maximum is what makes the window impossible to resize.
    QCOMPARE(form->maximumSize(), QSize(295, 88));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!form->windowIcon().isNull());
    // An icon made of pixmaps is not scaled up, so getting 32 by 32 back shows that it holds an
    // image of at least that size.
    QCOMPARE(form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    QCOMPARE(Focused(), form->Edit1);
    for (QLabel* label : {form->StaticText1, form->StaticText2}) {
        QVERIFY(label->font().bold());
        QCOMPARE(label->frameShadow(), QFrame::Sunken);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // Sized to the caption, in its place, nothing cut off.
        QCOMPARE(label->pos().x(), 8);
        // The label must be at least as wide as its text needs in the bold font and still end left
        // of the first field, so a longer caption or a wider font shows up here.
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->geometry().right() < form->Edit1->x());
    }
    QCOMPARE(form->StaticText1->buddy(), form->Edit1);
    QCOMPARE(form->StaticText2->buddy(), form->Edit5);
    for (QPushButton* button :
         {form->Button1, form->Button2, form->Button3, form->Button4, form->Button5}) {
        // A default button would react to Enter pressed in other controls, while keysThatDoNothing
        // expects Enter on the check box and the radio buttons to have no effect.
        QVERIFY(!button->isDefault());
    }
}

void TestForm::tabOrder_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<bool>("copyEnabled");
    QTest::addColumn<QStringList>("order");

    // These five controls can be reached by Tab in all four settings. The copy button comes after
    // them and joins only while it is enabled.
    const QStringList tail{QStringLiteral("CheckBox1"), QStringLiteral("Button1"),
                           QStringLiteral("Button2"), QStringLiteral("Button3"),
                           QStringLiteral("Button4")};
    // Puts the expected stops together: the enabled byte fields, Edit5 even when it is read-only,
    // the checked radio button, the tail and possibly Copy. Only the checked one of a group of
    // radio buttons is a Tab stop. The hex byte row therefore has 2 + 1 + 1 + 5 = 9 stops.
    auto order = [&](std::initializer_list<const char*> head, const char* radio, bool copy) {
        QStringList names;
        for (const char* name : head) {
            names << QString::fromLatin1(name);
        }
        names << QStringLiteral("Edit5") << QString::fromLatin1(radio) << tail;
        if (copy) {
            names << QStringLiteral("Button5");
        }
        return names;
    };
    QTest::newRow("hex, byte") << Direction::HexToDecimal << false << false
                               << order({"Edit1", "Edit2"}, "RadioButton1", false);
    QTest::newRow("hex, nibble") << Direction::HexToDecimal << true << false
                                 << order({"Edit1", "Edit2", "Edit3", "Edit4"}, "RadioButton1",
                                          false);
    QTest::newRow("decimal, byte, copy enabled") << Direction::DecimalToHex << false << true
                                                 << order({"Edit1", "Edit2"}, "RadioButton2", true);
    QTest::newRow("decimal, nibble")
        << Direction::DecimalToHex << true << false
        << order({"Edit1", "Edit2", "Edit3", "Edit4"}, "RadioButton2", false);
}

void TestForm::tabOrder() {
    QFETCH(Direction, direction);
    QFETCH(bool, nibble);
    QFETCH(bool, copyEnabled);
    QFETCH(QStringList, order);

    SetUp(direction, nibble);
    // A conversion is needed because nothing else enables Copy. Decimal 1 gives 00 and 01, which
    // also leaves a text in Edit1 for the selection check further down.
    if (copyEnabled) {
        TypeInto(form->Edit5, QStringLiteral("1"));
        PressGo();
        QVERIFY(form->Button5->isEnabled());
    }
    // SetUp and GO leave the focus on the input field, which is Edit5 in the decimal direction, so
    // the round is started from Edit1 by hand.
    form->Edit1->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Notes the control before each Tab. After as many Tabs as there are stops the focus must be
    // back where it began.
    for (int i = 0; i < order.size(); ++i) {
        visited << Focused()->objectName();
        QTest::keyClick(Focused(), Qt::Key_Tab);
    }
    QCOMPARE(visited, order);
    // Wraps around to the first.
    QCOMPARE(Focused(), form->Edit1);
    // Tab selects the whole text of the field it reaches.
    if (!form->Edit1->text().isEmpty()) {
        QCOMPARE(form->Edit1->selectedText(), form->Edit1->text());
    }
    // One step back from the first stop must reach the last one, which is Copy when it is enabled
    // and Button4 otherwise.
    QTest::keyClick(Focused(), Qt::Key_Backtab);
    QCOMPARE(Focused()->objectName(), order.constLast());
}

void TestForm::typing_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");

    QTest::newRow("byte field takes capitals")
        << 1 << Direction::HexToDecimal << QStringLiteral("7f") << QStringLiteral("7F");
    QTest::newRow("third character refused")
        << 2 << Direction::HexToDecimal << QStringLiteral("abc") << QStringLiteral("AB");
    // The z is refused for its place as third character, not for being no hex digit. The fields
    // let letters through while typing; whether a text makes sense is decided by GO.
    QTest::newRow("nibble field") << 4 << Direction::HexToDecimal << QStringLiteral("0fz")
                                  << QStringLiteral("0F");
    QTest::newRow("decimal field has no limit")
        << 5 << Direction::DecimalToHex << QStringLiteral("12345678901234567890abc")
        << QStringLiteral("12345678901234567890ABC");
    QTest::newRow("read-only decimal field")
        << 5 << Direction::HexToDecimal << QStringLiteral("123") << QString();
    QTest::newRow("read-only byte field")
        << 1 << Direction::DecimalToHex << QStringLiteral("12") << QString();
}

void TestForm::typing() {
    QFETCH(int, field);
    QFETCH(Direction, direction);
    QFETCH(QString, keys);
    QFETCH(QString, shown);

    // Nibble mode is switched on in each row because field 4 takes the focus and keys only then.
    // The other fields tested here behave the same in both modes.
    SetUp(direction, true);
    QLineEdit* edit = Field(field);
    Click(edit);
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->text(), shown);
    QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
}

void TestForm::undoAfterTyping_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");

    QTest::newRow("byte field") << 1 << Direction::HexToDecimal << QStringLiteral("7f")
                                << QStringLiteral("7F");
    QTest::newRow("decimal field")
        << 5 << Direction::DecimalToHex << QStringLiteral("12ab") << QStringLiteral("12AB");
}

void TestForm::undoAfterTyping() {
    QFETCH(int, field);
    QFETCH(Direction, direction);
    QFETCH(QString, keys);
    QFETCH(QString, shown);

    SetUp(direction, false);
    QLineEdit* edit = Field(field);
    Click(edit);
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->text(), shown);
    // The small letter became a capital without losing what can be undone: Ctrl+Z goes back
    // to an earlier text typed on the way, and redo brings the whole text again.
    QVERIFY(edit->isUndoAvailable());
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // How many characters one undo takes back is left open; the result only has to be a shorter
    // beginning of the final text. For 7F both an empty field and 7 pass, whereas a return to 7f
    // fails, having the same length.
    QVERIFY2(edit->text().size() < shown.size() && shown.startsWith(edit->text()),
             qPrintable(edit->text()));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit->text(), shown);
}

void TestForm::paste_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("fromMenu");

    auto row = [](const char* name, int field, Direction direction, const char* typed,
                  const char* clipboard, const char* shown, bool fromMenu = false) {
        QTest::newRow(name) << field << direction << QString::fromUtf8(typed)
                            << QString::fromUtf8(clipboard) << QString::fromUtf8(shown) << fromMenu;
    };
    // A single-line field takes the first line of a text with line breaks.
    row("line feeds", 5, Direction::DecimalToHex, "", "300\n400\n", "300");
    row("carriage return and line feed", 5, Direction::DecimalToHex, "", "16383\r\n", "16383");
    row("carriage return alone", 5, Direction::DecimalToHex, "", "12\r34", "12");
    // The first line is empty, so there is nothing to insert: the 9 already typed stays and 123 is
    // not taken.
    row("empty first line", 5, Direction::DecimalToHex, "9", "\n123", "9");
    row("after typed text", 5, Direction::DecimalToHex, "1", "63\n", "163");
    row("capitals, first line", 1, Direction::HexToDecimal, "", "7f\n", "7F");
    row("third character refused", 1, Direction::HexToDecimal, "", "abc", "AB");
    row("read-only field", 1, Direction::DecimalToHex, "", "7F", "");
    // The context menu is tested apart from the keyboard because its Paste is an action of its own
    // and does not pass through the field's handling of keys.
    row("context menu, line feeds", 5, Direction::DecimalToHex, "", "300\n400\n", "300", true);
    row("context menu, capitals", 2, Direction::HexToDecimal, "", "2c\r\n", "2C", true);
}

void TestForm::paste() {
    QFETCH(int, field);
    QFETCH(Direction, direction);
    QFETCH(QString, typed);
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);

    SetUp(direction, false);
    QLineEdit* edit = Field(field);
    Click(edit);
    QTest::keyClicks(edit, typed);
    QFETCH(bool, fromMenu);
    QGuiApplication::clipboard()->setText(clipboard);
    if (fromMenu) {
        const QPoint at = edit->rect().center();
        // The menu is opened by an event made by hand. QLineEdit shows it without waiting for it
        // to close, so the test runs on and finds it as the active popup.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
        QApplication::sendEvent(edit, &menuEvent);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QAction* pasteAction = nullptr;
        for (QAction* action : menu->actions()) {
            // The entry is looked up by Qt's own translated label, so its position in the menu
            // does not matter.
            if (action->text() == QLineEdit::tr("&Paste")) {
                pasteAction = action;
            }
        }
        QVERIFY(pasteAction != nullptr && pasteAction->isEnabled());
        pasteAction->trigger();
        menu->close();
    } else {
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(edit->text(), shown);
    // Skipped where nothing was inserted: with 9 typed and 9 shown, Ctrl+Z would take back the
    // typing itself. In the row that turns 1 into 163, one undo must lead back to 1.
    if (!shown.isEmpty() && shown != typed) {
        // The paste is undone as one step.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), typed);
    }
}

void TestForm::programTextStartsFreshHistory_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<int>("field");
    QTest::addColumn<ProgramText>("action");
    QTest::addColumn<QString>("left");

    QTest::newRow("CLS, decimal field")
        << Direction::DecimalToHex << 5 << ProgramText::Cls << QString();
    QTest::newRow("CLS, byte field")
        << Direction::HexToDecimal << 1 << ProgramText::Cls << QString();
    QTest::newRow("direction switched and back")
        << Direction::HexToDecimal << 1 << ProgramText::SwitchAndBack << QString();
    // Decimal 300 is 2 * 128 + 44, so GO writes 02 into the first byte field and 2C into the
    // second.
    QTest::newRow("GO's result") << Direction::HexToDecimal << 1 << ProgramText::Go
                                 << QStringLiteral("02");
}

void TestForm::programTextStartsFreshHistory() {
    QFETCH(Direction, direction);
    QFETCH(int, field);
    QFETCH(ProgramText, action);
    QFETCH(QString, left);

    SetUp(direction, false);
    QLineEdit* edit = Field(field);
    // The user's own text comes first, so that there is an undo history which the program's text
    // must then replace.
    TypeInto(edit, field == 5 ? QStringLiteral("123") : QStringLiteral("7F"));
    switch (action) {
    case ProgramText::Cls:
        Click(form->Button2);
        break;
    case ProgramText::SwitchAndBack:
        // Going to decimal empties the byte fields; coming back empties only the decimal field, so
        // the byte field under test stays empty.
        Click(form->RadioButton2);
        Click(form->RadioButton1);
        break;
    case ProgramText::Go:
        // GO in the decimal direction writes the byte fields, kept when switching back.
        Click(form->RadioButton2);
        TypeInto(form->Edit5, QStringLiteral("300"));
        PressGo();
        Click(form->RadioButton1);
        break;
    }
    QCOMPARE(edit->text(), left);
    Click(edit);
    // The undo must neither bring back the user's 7F or 123 nor take away what the program wrote.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), left);
    QVERIFY(!edit->isUndoAvailable());
}

void TestForm::memoryStaysBounded_data() {
    QTest::addColumn<bool>("cls");
    QTest::newRow("paste, CLS") << true;
    QTest::newRow("paste over paste") << false;
}

void TestForm::memoryStaysBounded() {
    QFETCH(bool, cls);
    if (AllocatedBytes() < 0) {
        QSKIP("the allocator's figures cannot be read on this system");
    }
    SetUp(Direction::DecimalToHex, false);
    // A QString stores two bytes for each of these characters, so the 1,048,576 digits take 2 MiB
    // for each copy of the text.
    QString megabyte;
    megabyte.reserve(1 << 20);
    for (int i = 0; i < (1 << 20); ++i) {
        megabyte += QChar(u'0' + i % 10);
    }
    QGuiApplication::clipboard()->setText(megabyte);
    // One round of selecting everything and pasting. Without Ctrl+A the second paste would be
    // added to the first and the field would grow by itself. With cls set the field is emptied
    // again after each paste.
    auto cycle = [&] {
        Click(form->Edit5);
        QTest::keyClick(form->Edit5, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Edit5, Qt::Key_V, Qt::ControlModifier);
        // Proves that the whole text arrived. With QLineEdit's usual limit of 32,767 characters
        // the field would cut it off and the memory figures would say little.
        QCOMPARE(form->Edit5->text().size(), megabyte.size());
        if (cls) {
            Click(form->Button2);
        }
    };
    // The first rounds settle the caches and the undo history at their size.
    for (int i = 0; i < 3; ++i) {
        cycle();
    }
    const qint64 settled = AllocatedBytes();
    constexpr int rounds = 8;
    for (int i = 0; i < rounds; ++i) {
        cycle();
    }
    const qint64 grown = AllocatedBytes() - settled;
    // A history that kept every text took several times a megabyte's 2 MiB each round.
    constexpr qint64 bound = 16 << 20;
    QVERIFY2(grown < bound, qPrintable(QStringLiteral("%1 MiB more after %2 rounds")
                                           .arg(static_cast<double>(grown) / (1 << 20))
                                           .arg(rounds)));
}

void TestForm::selectionShownOnlyWithFocus() {
    TypeInto(form->Edit1, QStringLiteral("7F"));
    TypeInto(form->Edit2, QStringLiteral("7F"));
    PressGo();
    // Copy selects the result in Edit5 to put it on the clipboard and then returns the focus to
    // Edit1, whose text is selected as well. That gives the two selections the test needs.
    Click(form->Button5);
    QCOMPARE(Focused(), form->Edit1);
    // Both keep their selection, as Copy and the focus left them ...
    QCOMPARE(form->Edit5->selectedText(), QStringLiteral("16383"));
    QCOMPARE(form->Edit1->selectedText(), QStringLiteral("7F"));
    // ... but only the field with the focus paints it.
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // One pixel of exactly the highlight color is enough. The selection fills its area with that
    // color, and only the edges of the glyphs are mixed with others.
    auto paintsHighlight = [&highlight](QWidget* edit) {
        const QImage image = edit->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == highlight) {
                    return true;
                }
            }
        }
        return false;
    };
    QVERIFY(paintsHighlight(form->Edit1));
    QVERIFY(!paintsHighlight(form->Edit5));
    // Given the focus, the field shows it again.
    form->Edit5->setFocus(Qt::TabFocusReason);
    QVERIFY(paintsHighlight(form->Edit5));
}

void TestForm::clicksAnywhereOnTheControl_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<Direction>("direction");
    // The direction is the one to start from. For a radio button it is the opposite of what the
    // button stands for, so the first click has something to change.
    QTest::newRow("RadioButton2") << QStringLiteral("RadioButton2") << Direction::HexToDecimal;
    QTest::newRow("RadioButton1") << QStringLiteral("RadioButton1") << Direction::DecimalToHex;
    QTest::newRow("CheckBox1") << QStringLiteral("CheckBox1") << Direction::HexToDecimal;
}

void TestForm::clicksAnywhereOnTheControl() {
    QFETCH(QString, control);
    QFETCH(Direction, direction);

    SetUp(direction, false);
    auto* button = form->findChild<QAbstractButton*>(control);
    QVERIFY(button != nullptr);
    // The right-most column, top, middle and bottom: far from the indicator and the text.
    for (int y : {0, button->height() / 2, button->height() - 1}) {
        const bool before = button->isChecked();
        // After the first of the three clicks a radio button stays checked, and another click on
        // it would change nothing to see. Clicking its partner gives each height a fresh change to
        // observe. The check box needs no such help, since each click toggles it.
        if (before && button != form->CheckBox1) {
            // A checked radio button stays so; turn to the other first.
            Click(button == form->RadioButton1 ? form->RadioButton2 : form->RadioButton1);
        }
        // Read again after the possible click on the partner; comparing with the value before it
        // would give the wrong answer for the radio buttons.
        const bool was = button->isChecked();
        // The click goes to the last column, x = 120 for a radio button 121 pixels wide.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 1, y));
        QVERIFY2(button->isChecked() != was, qPrintable(QStringLiteral("row %1").arg(y)));
    }
    if (button == form->RadioButton2) {
        // The click ran the handler: the decimal field takes input now.
        QCOMPARE(Focused(), form->Edit5);
        QVERIFY(!form->Edit5->isReadOnly());
    }
}

void TestForm::toolTips() {
    // Tooltip windows the application has up now.
    auto shownTip = []() -> QWidget* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Qt shows tooltips in a private class that no public header declares, so the window
            // can be recognized only by the name of its class.
            if (widget->inherits("QTipLabel") && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    };
    QVERIFY(shownTip() == nullptr);
    QElapsedTimer clock;
    QTest::mouseMove(form->Button1, QPoint(5, 5));
    // Started after the mouse has moved, so the time measured may come out slightly shorter than
    // the real wait. The limit of 450 instead of 500 ms leaves room for that and for coarse
    // timers.
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(shownTip() != nullptr, 5000);
    const qint64 appeared = clock.elapsed();
    // Never sooner than half a second, whatever the machine's load.
    QVERIFY2(appeared >= 450, qPrintable(QString::number(appeared)));
    QWidget* tip = shownTip();
    // Only asks that the tip has some text; which text belongs to which control is checked in
    // initialState.
    QCOMPARE(tip->property("text").toString().isEmpty() ? QString() : QStringLiteral("shown"),
             QStringLiteral("shown"));
    // On the system's tooltip colors.
    const QImage image = tip->grab().toImage();
    QCOMPARE(image.pixelColor(image.width() - 3, image.height() / 2),
             QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase));
    // Shown for 2.5 s: still up after 2 s, gone well before the 10 s Qt takes by default.
    clock.restart();
    // Looks every 50 ms or so during the first two seconds, so a tip that disappears for a moment
    // is noticed too, not just one that is missing at the end.
    while (clock.elapsed() < 2000) {
        QVERIFY2(shownTip() != nullptr, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(50);
    }
    // Waits at most 4 s more, which makes about 6 s after the tip appeared. A tip with Qt's own
    // duration would still be up then and fail the check.
    QTRY_VERIFY_WITH_TIMEOUT(shownTip() == nullptr, 4000);
}

void TestForm::fieldColorsOnScreen_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<Colors>("colors");

    // Two states of the palette times four settings give eight rows; the text of the outer loop
    // keeps their names apart.
    for (Colors colors : {Colors::StartUp, Colors::ChangedAfterStartUp}) {
        const char* when = colors == Colors::StartUp ? "start-up colors" : "dark theme later";
        QTest::addRow("hex, byte, %s", when) << Direction::HexToDecimal << false << colors;
        QTest::addRow("hex, nibble, %s", when) << Direction::HexToDecimal << true << colors;
        QTest::addRow("decimal, byte, %s", when) << Direction::DecimalToHex << false << colors;
        QTest::addRow("decimal, nibble, %s", when) << Direction::DecimalToHex << true << colors;
    }
}

void TestForm::fieldColorsOnScreen() {
    QFETCH(Direction, direction);
    QFETCH(bool, nibble);
    QFETCH(Colors, colors);

    SetUp(direction, nibble);
    // The palette changes after SetUp, so the fields have already been colored once. They pass
    // only if the form colors them anew when the theme changes.
    if (colors == Colors::ChangedAfterStartUp) {
        SetDesktopPalette(DarkPalette());
        QCOMPARE(WindowBackground(), QColor(30, 30, 34));
    }
    // The roles must differ for the check to tell them apart.
    const QColor window = WindowBackground();
    const QColor menu = MenuBackground();
    QVERIFY(window != menu && window != Yellow() && menu != Yellow());

    const bool hex = direction == Direction::HexToDecimal;
    const QColor input = Yellow();
    const QColor output = window;
    // The byte fields share one role, input or output, and Edit5 has the other. Edit3 and Edit4
    // leave this scheme in byte mode, where they show the menu background whatever the direction.
    const QColor bytes = hex ? input : output;
    QCOMPARE(PaintedBackground(form->Edit1), bytes);
    QCOMPARE(PaintedBackground(form->Edit2), bytes);
    QCOMPARE(PaintedBackground(form->Edit3), nibble ? bytes : menu);
    QCOMPARE(PaintedBackground(form->Edit4), nibble ? bytes : menu);
    QCOMPARE(PaintedBackground(form->Edit5), hex ? output : input);
}

void TestForm::disabledFieldsReadable_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestForm::disabledFieldsReadable() {
    QFETCH(bool, dark);

    if (dark) {
        SetDesktopPalette(DarkPalette());
    }
    SetUp(Direction::HexToDecimal, true);
    // The fields accept text only in nibble mode, so they are filled first and disabled
    // afterwards. Changing the mode without the direction keeps their texts, which leaves glyphs
    // to measure.
    TypeInto(form->Edit3, QStringLiteral("88"));
    TypeInto(form->Edit4, QStringLiteral("88"));
    SetUp(Direction::HexToDecimal, false);
    QVERIFY(!form->Edit3->isEnabled());

    const QColor background = MenuBackground();
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::Text);
    for (QWidget* edit : {form->Edit3, form->Edit4}) {
        const QImage image = edit->grab().toImage();
        QCOMPARE(PaintedBackground(edit), background);
        // The strongest pixel inside the frame is where the glyphs cover it fully.
        double strongest = 0;
        // Three pixels are left out on each side, because the lines of the frame could otherwise
        // have more contrast than the text.
        for (int y = 3; y < image.height() - 3; ++y) {
            for (int x = 3; x < image.width() - 3; ++x) {
                strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), background));
            }
        }
        QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
        // Still greyed: well below the contrast of the text of an enabled field.
        QVERIFY2(strongest < 0.75 * ContrastRatio(text, background),
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(strongest)
                                .arg(ContrastRatio(text, background))));
    }
}

// The yellow input fields need black text in any theme: the dark theme's light grey on yellow has
// a contrast of only about 1.2, black about 19.6. Edit5 is the output here and has the theme's
// background, so it follows the theme's text color as well.
void TestForm::yellowFieldsKeepDarkText() {
    SetDesktopPalette(DarkPalette());
    // Built after the change, so it meets the dark palette in its constructor, while the fixture's
    // form has to react to the change as an event. It uses the fixture's host and is destroyed at
    // the end of the test, before cleanup.
    TForm1 darkForm(fixture->Host());
    QCOMPARE(darkForm.Edit1->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    QCOMPARE(darkForm.Edit5->palette().color(QPalette::Active, QPalette::Text),
             QColor(230, 230, 230));
    // Also in the window that was there before the theme changed.
    QCOMPARE(form->Edit1->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    QCOMPARE(form->Edit5->palette().color(QPalette::Active, QPalette::Text), QColor(230, 230, 230));
}

// ---------------------------------------------------------------------------------------
// GO

void TestForm::goHexToDecimal_data() {
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<QStringList>("bytes");
    QTest::addColumn<QString>("result");

    auto row = [](const char* name, bool nibble, QStringList bytes, const char* result) {
        QTest::newRow(name) << nibble << bytes << QString::fromLatin1(result);
    };
    // In byte mode each byte carries seven bits, so the first counts 128 times the second: 127 *
    // 128 + 127 = 16383, the largest value.
    row("7F 7F", false, {QStringLiteral("7F"), QStringLiteral("7F")}, "16383");
    row("00 00", false, {QStringLiteral("00"), QStringLiteral("00")}, "0");
    row("01 00", false, {QStringLiteral("01"), QStringLiteral("00")}, "128");
    row("lower case typed", false, {QStringLiteral("7f"), QStringLiteral("7f")}, "16383");
    row("second empty", false, {QStringLiteral("7F"), QString()}, "NG");
    // Byte mode accepts 7F at most. 80 is a proper hex number, but it needs an eighth bit and is
    // refused.
    row("80", false, {QStringLiteral("80"), QStringLiteral("00")}, "NG");
    // Two digits are required, so a lone 7 is refused and not read as 07.
    row("single digit", false, {QStringLiteral("7"), QStringLiteral("00")}, "NG");
    // The ZZ would be refused if it were read; the result 127 shows that byte mode does not look
    // at the third and fourth field at all.
    row("byte mode ignores 3 and 4", false,
        {QStringLiteral("00"), QStringLiteral("7F"), QStringLiteral("ZZ"), QString()}, "127");
    // In nibble mode each field counts 16 times the next: 1 * 4096 + 2 * 256 + 3 * 16 + 4 = 4660,
    // which is hex 1234.
    row("nibbles 01 02 03 04", true,
        {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04")},
        "4660");
    // The fields are not cut down to four bits. 7F enters with its full 127, which gives 127 *
    // (4096 + 256 + 16 + 1) = 554863, far above what the other direction accepts.
    row("nibbles 7F", true,
        {QStringLiteral("7F"), QStringLiteral("7F"), QStringLiteral("7F"), QStringLiteral("7F")},
        "554863");
    row("nibble fourth empty", true,
        {QStringLiteral("0F"), QStringLiteral("0F"), QStringLiteral("0F"), QString()}, "NG");
}

void TestForm::goHexToDecimal() {
    QFETCH(bool, nibble);
    QFETCH(QStringList, bytes);
    QFETCH(QString, result);

    // The nibble fields take text only while nibble mode is on.
    SetUp(Direction::HexToDecimal, true);
    for (int i = 0; i < bytes.size(); ++i) {
        TypeInto(Field(i + 1), bytes.at(i));
    }
    // Changes the mode at most and not the direction, so the texts just typed survive. In the byte
    // rows the third and fourth field are now disabled but still hold them.
    SetUp(Direction::HexToDecimal, nibble);
    const QStringList before{form->Edit1->text(), form->Edit2->text(), form->Edit3->text(),
                             form->Edit4->text()};
    PressGo();
    QCOMPARE(form->Edit5->text(), result);
    QCOMPARE(form->Button5->isEnabled(), result != u"NG");
    // GO returns the focus to the first input field with its text selected, after a success as
    // well as after NG, so the next number can be typed over the old one.
    QCOMPARE(Focused(), form->Edit1);
    QCOMPARE(form->Edit1->selectedText(), form->Edit1->text());
    const QStringList after{form->Edit1->text(), form->Edit2->text(), form->Edit3->text(),
                            form->Edit4->text()};
    QCOMPARE(after, before);
}

void TestForm::goDecimalToHex_data() {
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QStringList>("bytes");

    // On refusal NG goes into the first byte field and the other three are left empty, in both
    // modes.
    const QStringList refused{QStringLiteral("NG"), QString(), QString(), QString()};
    QTest::newRow("300") << false << QStringLiteral("300")
                         << QStringList{QStringLiteral("02"), QStringLiteral("2C"), QString(),
                                        QString()};
    QTest::newRow("16383") << false << QStringLiteral("16383")
                           << QStringList{QStringLiteral("7F"), QStringLiteral("7F"), QString(),
                                          QString()};
    // 300 is hex 12C; its digits are spread over the four fields as 00, 01, 02 and 0C.
    QTest::newRow("300 nibble") << true << QStringLiteral("300")
                                << QStringList{QStringLiteral("00"), QStringLiteral("01"),
                                               QStringLiteral("02"), QStringLiteral("0C")};
    QTest::newRow("16383 nibble") << true << QStringLiteral("16383")
                                  << QStringList{QStringLiteral("03"), QStringLiteral("0F"),
                                                 QStringLiteral("0F"), QStringLiteral("0F")};
    // Ten digits are still accepted, and leading zeros count as digits. The row with eleven digits
    // is refused although its value is also 1.
    QTest::newRow("leading zeros")
        << false << QStringLiteral("0000000001")
        << QStringList{QStringLiteral("00"), QStringLiteral("01"), QString(), QString()};
    // One more than 127 * 128 + 127. Nibble mode has the same upper limit, although four hex
    // digits could hold more.
    QTest::newRow("16384") << false << QStringLiteral("16384") << refused;
    QTest::newRow("16384 nibble") << true << QStringLiteral("16384") << refused;
    QTest::newRow("empty") << false << QString() << refused;
    QTest::newRow("letter") << true << QStringLiteral("12a") << refused;
    QTest::newRow("eleven digits") << false << QStringLiteral("00000000001") << refused;
    // The largest 32-bit signed integer still reads as a number and is refused by range with NG.
    // One more raises an error instead, as conversionErrorChangesNothing shows.
    QTest::newRow("2147483647") << false << QStringLiteral("2147483647") << refused;
}

void TestForm::goDecimalToHex() {
    QFETCH(bool, nibble);
    QFETCH(QString, decimal);
    QFETCH(QStringList, bytes);

    SetUp(Direction::DecimalToHex, nibble);
    TypeInto(form->Edit5, decimal);
    PressGo();
    const QStringList shown{form->Edit1->text(), form->Edit2->text(), form->Edit3->text(),
                            form->Edit4->text()};
    QCOMPARE(shown, bytes);
    QCOMPARE(form->Button5->isEnabled(), bytes.constFirst() != u"NG");
    // The field turns letters into capitals while they are typed, so 12a stands there as 12A. GO
    // itself leaves the input unchanged.
    QCOMPARE(form->Edit5->text(), decimal.toUpper());
    QCOMPARE(Focused(), form->Edit5);
    QCOMPARE(form->Edit5->selectedText(), form->Edit5->text());
}

void TestForm::goDecimalToHexByteModeKeepsNibbleFields() {
    SetUp(Direction::DecimalToHex, true);
    TypeInto(form->Edit5, QStringLiteral("300"));
    PressGo();
    // The first conversion has left 00, 01, 02 and 0C. Converting in byte mode writes the first
    // two fields and does not touch the others, so 02 and 0C must still be there at the end.
    SetUp(Direction::DecimalToHex, false);
    TypeInto(form->Edit5, QStringLiteral("16383"));
    PressGo();
    QCOMPARE(form->Edit1->text(), QStringLiteral("7F"));
    QCOMPARE(form->Edit2->text(), QStringLiteral("7F"));
    QCOMPARE(form->Edit3->text(), QStringLiteral("02"));
    QCOMPARE(form->Edit4->text(), QStringLiteral("0C"));
}

void TestForm::ngLeftInFirstFieldIsRefused() {
    SetUp(Direction::DecimalToHex, false);
    TypeInto(form->Edit5, QStringLiteral("16384"));
    PressGo();
    QCOMPARE(form->Edit1->text(), QStringLiteral("NG"));
    // Switching to hex empties the decimal field only, so the NG written as a message now stands
    // in an input field and is read as input. The second field gets a valid 00, so that only the
    // NG can be the cause of the refusal.
    SetUp(Direction::HexToDecimal, false);
    QCOMPARE(form->Edit1->text(), QStringLiteral("NG"));
    TypeInto(form->Edit2, QStringLiteral("00"));
    PressGo();
    QCOMPARE(form->Edit5->text(), QStringLiteral("NG"));
    QVERIFY(!form->Button5->isEnabled());
}

void TestForm::goTwiceAndFailureAfterSuccess() {
    TypeInto(form->Edit1, QStringLiteral("12"));
    TypeInto(form->Edit2, QStringLiteral("34"));
    PressGo();
    // Hex 12 is 18 and hex 34 is 52, so the result is 18 * 128 + 52 = 2356. Pressing GO again must
    // start from the same input and not from its own result.
    QCOMPARE(form->Edit5->text(), QStringLiteral("2356"));
    PressGo();
    QCOMPARE(form->Edit5->text(), QStringLiteral("2356"));
    QVERIFY(form->Button5->isEnabled());
    TypeInto(form->Edit2, QStringLiteral("G"));
    PressGo();
    QCOMPARE(form->Edit5->text(), QStringLiteral("NG"));
    // The earlier success had enabled Copy. A failure has to take that back, or NG could be copied
    // as a result.
    QVERIFY(!form->Button5->isEnabled());
}

void TestForm::conversionErrorChangesNothing() {
    SetUp(Direction::DecimalToHex, true);
    // A first successful conversion fills the byte fields and enables Copy, so there is something
    // that the error could damage.
    TypeInto(form->Edit5, QStringLiteral("300"));
    PressGo();
    // Has ten digits and so passes the check on length, but lies one above the largest 32-bit
    // signed integer. This ends in an error box and not in NG.
    TypeInto(form->Edit5, QStringLiteral("2147483648"));
    // A GO that finishes moves the focus to the input field. Starting from the button makes it
    // visible that the error broke GO off before that step.
    form->Button1->setFocus(Qt::TabFocusReason);
    const QStringList before{form->Edit1->text(), form->Edit2->text(), form->Edit3->text(),
                             form->Edit4->text(), form->Edit5->text()};

    // While the box is open the window takes no click: GO again would raise a second box.
    bool topmostWhileOpen = true;
    boxes->Expect([&] {
        topmostWhileOpen = form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        ClickGoThroughWindow();
    });
    // Returns only after the box has been closed, since the box runs its own event loop inside
    // this call. What was noted while it was open can therefore be read right after.
    QTest::keyClick(form->Button1, Qt::Key_Return);
    const QList<SeenBox> seen = boxes->Take();
    QCOMPARE(seen.size(), 1);
    const SeenBox& box = seen.constFirst();
    QCOMPARE(box.title, QStringLiteral("Tavrelデータコンバート"));
    QCOMPARE(box.text, QStringLiteral("'2147483648' は整数ではありません."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons.size(), 1);
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(!box.stayOnTop);
    QVERIFY(!topmostWhileOpen);
    QVERIFY(form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    // The error took the path for exceptions through the application, and the form did not ask its
    // host for a message box itself.
    QCOMPARE(fixture->Host().exceptions, 1);
    QVERIFY(fixture->Host().messageBoxes.isEmpty());

    const QStringList after{form->Edit1->text(), form->Edit2->text(), form->Edit3->text(),
                            form->Edit4->text(), form->Edit5->text()};
    QCOMPARE(after, before);
    QVERIFY(form->Button5->isEnabled());
    // The window gets its activation back by events after the box has closed, so the check is
    // repeated until it holds.
    QTRY_COMPARE(Focused(), form->Button1);
    QVERIFY(form->isVisible());

    // The program runs on: the next GO converts.
    TypeInto(form->Edit5, QStringLiteral("128"));
    PressGo();
    QCOMPARE(form->Edit3->text(), QStringLiteral("08"));
}

// ---------------------------------------------------------------------------------------
// Direction and nibble switching

void TestForm::stateTable_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<bool>("nibbleFirst");

    // Each setting is reached along both orders of clicks. The expected state is the same for
    // both, so neither handler may depend on which of them ran first.
    for (bool nibbleFirst : {false, true}) {
        const char* order = nibbleFirst ? "nibble first" : "direction first";
        QTest::addRow("hex, byte, %s", order) << Direction::HexToDecimal << false << nibbleFirst;
        QTest::addRow("hex, nibble, %s", order) << Direction::HexToDecimal << true << nibbleFirst;
        QTest::addRow("decimal, byte, %s", order)
            << Direction::DecimalToHex << false << nibbleFirst;
        QTest::addRow("decimal, nibble, %s", order)
            << Direction::DecimalToHex << true << nibbleFirst;
    }
}

void TestForm::stateTable() {
    QFETCH(Direction, direction);
    QFETCH(bool, nibble);
    QFETCH(bool, nibbleFirst);

    // Start from the opposite of each setting, so that both controls are clicked.
    SetUp(direction == Direction::HexToDecimal ? Direction::DecimalToHex : Direction::HexToDecimal,
          !nibble);
    if (nibbleFirst) {
        Click(form->CheckBox1);
        Click(direction == Direction::HexToDecimal ? form->RadioButton1 : form->RadioButton2);
    } else {
        Click(direction == Direction::HexToDecimal ? form->RadioButton1 : form->RadioButton2);
        Click(form->CheckBox1);
    }
    QCOMPARE(form->CheckBox1->isChecked(), nibble);
    QCOMPARE(form->RadioButton1->isChecked(), direction == Direction::HexToDecimal);

    const bool hex = direction == Direction::HexToDecimal;
    const QColor byteColor = hex ? Yellow() : WindowBackground();
    // The color is checked in the active and in the disabled group, for the same reason as in
    // initialState. A failure inside this function object ends only that one call; the remaining
    // fields are still checked.
    auto check = [](QLineEdit* edit, const QColor& color, bool enabled, bool readOnly) {
        QCOMPARE(edit->palette().color(QPalette::Active, QPalette::Base), color);
        QCOMPARE(edit->palette().color(QPalette::Disabled, QPalette::Base), color);
        QCOMPARE(edit->isEnabled(), enabled);
        QCOMPARE(edit->isReadOnly(), readOnly);
        QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
    };
    for (QLineEdit* edit : {form->Edit1, form->Edit2}) {
        check(edit, byteColor, true, !hex);
    }
    for (QLineEdit* edit : {form->Edit3, form->Edit4}) {
        // In byte mode these two are disabled with the menu background. Their read-only state
        // still follows the direction, so they are right at once when nibble mode comes on again.
        check(edit, nibble ? byteColor : MenuBackground(), nibble, !hex);
    }
    check(form->Edit5, hex ? WindowBackground() : Yellow(), true, hex);
    // Holds for both orders, so the check box has to move the focus to the input field just as the
    // radio buttons do.
    QCOMPARE(Focused(), hex ? form->Edit1 : form->Edit5);
}

void TestForm::switchingEmptiesAndKeeps() {
    SetUp(Direction::HexToDecimal, true);
    TypeInto(form->Edit1, QStringLiteral("01"));
    TypeInto(form->Edit2, QStringLiteral("02"));
    TypeInto(form->Edit3, QStringLiteral("03"));
    TypeInto(form->Edit4, QStringLiteral("04"));
    PressGo();
    QCOMPARE(form->Edit5->text(), QStringLiteral("4660"));

    // Nibble mode off keeps the nibble texts visible in the disabled fields, and on again
    // shows them unchanged.
    Click(form->CheckBox1);
    QCOMPARE(form->Edit3->text(), QStringLiteral("03"));
    Click(form->CheckBox1);
    QCOMPARE(form->Edit4->text(), QStringLiteral("04"));
    QCOMPARE(form->Edit5->text(), QStringLiteral("4660"));

    // To decimal: the byte fields are emptied, the decimal result stays; Copy stays enabled.
    Click(form->RadioButton2);
    for (QLineEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4}) {
        QVERIFY(edit->text().isEmpty());
    }
    QCOMPARE(form->Edit5->text(), QStringLiteral("4660"));
    QVERIFY(form->Button5->isEnabled());

    // Converting it back, then to hex again: the decimal field is emptied, the bytes stay.
    PressGo();
    Click(form->RadioButton1);
    QVERIFY(form->Edit5->text().isEmpty());
    QCOMPARE(form->Edit4->text(), QStringLiteral("04"));

    // Clicking the radio button already checked clears nothing.
    TypeInto(form->Edit1, QStringLiteral("7F"));
    PressGo();
    Click(form->RadioButton1);
    // The three other fields still hold 02, 03 and 04: 127 * 4096 + 2 * 256 + 3 * 16 + 4 = 520756.
    // The click on the checked button must not have emptied this.
    QCOMPARE(form->Edit5->text(), QStringLiteral("520756"));
}

void TestForm::radioArrowKeys() {
    TypeInto(form->Edit1, QStringLiteral("7F"));
    form->RadioButton1->setFocus(Qt::TabFocusReason);
    // An arrow key moves within the group and checks the button it reaches. The form must then do
    // the same as for a click: empty the byte fields and move the focus to Edit5.
    QTest::keyClick(form->RadioButton1, Qt::Key_Down);
    QVERIFY(form->RadioButton2->isChecked());
    QVERIFY(form->Edit1->text().isEmpty());
    QCOMPARE(Focused(), form->Edit5);
    // From the last button the arrows wrap to the first.
    form->RadioButton2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->RadioButton2, Qt::Key_Down);
    QVERIFY(form->RadioButton1->isChecked());
    QCOMPARE(Focused(), form->Edit1);
}

// ---------------------------------------------------------------------------------------
// Copy, CLS, Info, END, Enter

void TestForm::copy_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("clipboard");

    QTest::newRow("decimal result")
        << Direction::HexToDecimal << false
        << QStringList{QStringLiteral("7F"), QStringLiteral("7F")} << QStringLiteral("16383");
    QTest::newRow("decimal result, nibble")
        << Direction::HexToDecimal << true
        << QStringList{QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02"),
                       QStringLiteral("0C")}
        << QStringLiteral("300");
    // The bytes are copied as two-digit texts with one blank between them: two fields in byte
    // mode, four in nibble mode.
    QTest::newRow("bytes") << Direction::DecimalToHex << false
                           << QStringList{QStringLiteral("16383")} << QStringLiteral("7F 7F");
    QTest::newRow("nibbles") << Direction::DecimalToHex << true
                             << QStringList{QStringLiteral("300")} << QStringLiteral("00 01 02 0C");
}

void TestForm::copy() {
    QFETCH(Direction, direction);
    QFETCH(bool, nibble);
    QFETCH(QStringList, input);
    QFETCH(QString, clipboard);

    SetUp(direction, nibble);
    if (direction == Direction::HexToDecimal) {
        for (int i = 0; i < input.size(); ++i) {
            TypeInto(Field(i + 1), input.at(i));
        }
    } else {
        TypeInto(form->Edit5, input.constFirst());
    }
    PressGo();
    // Emptied first, so that a text left by an earlier row cannot pass for the copied one.
    QGuiApplication::clipboard()->clear();
    Click(form->Button5);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    if (direction == Direction::HexToDecimal) {
        QCOMPARE(Focused(), form->Edit1);
    } else {
        // In this direction the bytes are joined in the hidden field and copied from there. In the
        // other direction the text comes from Edit5 itself and no joining is needed.
        QCOMPARE(form->Edit6->text(), clipboard);
        QVERIFY(!form->Edit6->isVisible());
        QCOMPARE(Focused(), form->Edit5);
    }
}

void TestForm::copyAfterDirectionChange_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<QString>("clipboard");

    // The emptied decimal field selects nothing and so copies nothing.
    QTest::newRow("to hex") << Direction::HexToDecimal << false << QStringLiteral("before");
    // The emptied byte fields give their blanks alone.
    QTest::newRow("to decimal") << Direction::DecimalToHex << false << QStringLiteral(" ");
    QTest::newRow("to decimal, nibble") << Direction::DecimalToHex << true << QStringLiteral("   ");
}

void TestForm::copyAfterDirectionChange() {
    QFETCH(Direction, direction);
    QFETCH(bool, nibble);
    QFETCH(QString, clipboard);

    const bool toHex = direction == Direction::HexToDecimal;
    // Converts in the opposite direction first, since Copy is disabled until there has been a
    // result. The change of direction then empties the fields that held that result's output or
    // input but leaves Copy enabled.
    SetUp(toHex ? Direction::DecimalToHex : Direction::HexToDecimal, nibble);
    if (toHex) {
        TypeInto(form->Edit5, QStringLiteral("300"));
    } else {
        for (int i = 1; i <= (nibble ? 4 : 2); ++i) {
            TypeInto(Field(i), QStringLiteral("01"));
        }
    }
    PressGo();
    SetUp(direction, nibble);
    QVERIFY(form->Button5->isEnabled());
    // A known text is put in place, so that copying nothing can be told apart from copying an
    // empty text: in the first case it is still there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Click(form->Button5);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void TestForm::clearFields() {
    SetUp(Direction::DecimalToHex, true);
    TypeInto(form->Edit5, QStringLiteral("300"));
    PressGo();
    // Fills the hidden Edit6, so that the test can show below that CLS leaves its text alone.
    Click(form->Button5);
    Click(form->Button2);
    for (QLineEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5}) {
        QVERIFY(edit->text().isEmpty());
    }
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(form->Edit6->text(), QStringLiteral("00 01 02 0C"));
    QCOMPARE(Focused(), form->Edit5);
    // Colors, read-only states and the settings are kept.
    QVERIFY(form->Edit1->isReadOnly());
    QVERIFY(form->Edit3->isEnabled());
    QCOMPARE(form->Edit5->palette().color(QPalette::Base), Yellow());
    QVERIFY(form->RadioButton2->isChecked());
    QVERIFY(form->CheckBox1->isChecked());

    // CLS moves the focus to the input field of the direction in force, so it is tried once more
    // in the other direction, where that field is Edit1.
    SetUp(Direction::HexToDecimal, true);
    TypeInto(form->Edit1, QStringLiteral("01"));
    Click(form->Button2);
    QCOMPARE(Focused(), form->Edit1);
    QVERIFY(form->Edit1->text().isEmpty());
}

void TestForm::infoBox_data() {
    QTest::addColumn<Direction>("direction");
    QTest::newRow("hex") << Direction::HexToDecimal;
    QTest::newRow("decimal") << Direction::DecimalToHex;
}

void TestForm::infoBox() {
    QFETCH(Direction, direction);

    SetUp(direction, false);
    if (direction == Direction::HexToDecimal) {
        TypeInto(form->Edit1, QStringLiteral("7F"));
        TypeInto(form->Edit2, QStringLiteral("7F"));
    } else {
        TypeInto(form->Edit5, QStringLiteral("300"));
    }
    const QStringList before{form->Edit1->text(), form->Edit2->text(), form->Edit5->text()};
    // While the box is open the window takes no click: GO would convert.
    bool topmostWhileOpen = true;
    boxes->Expect([&] {
        topmostWhileOpen = form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        ClickGoThroughWindow();
    });
    Click(form->Button4);
    const QList<SeenBox> seen = boxes->Take();
    QCOMPARE(seen.size(), 1);
    const SeenBox& box = seen.constFirst();
    QCOMPARE(box.title, QStringLiteral("バージョン情報"));
    const QStringList lines{QStringLiteral("Tavrelデータコンバートプログラム"),
                            QStringLiteral("Ver 1.0.0.3 (Free!)"), QString(),
                            QStringLiteral("Orvane＠Quillory"),
                            QStringLiteral("E-Mail : ") + QStringLiteral(TAVREL_CONTACT_ADDRESS)};
    // The text is split at line feeds alone, so a carriage return left over from the form's CR LF
    // would stay at the end of a line and fail the comparison.
    QCOMPARE(box.text.split(u'\n'), lines);
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons.size(), 1);
    QCOMPARE(box.modality, Qt::ApplicationModal);

    // What the form asked for: the lines joined by CR LF, MB_TASKMODAL | MB_ICONINFORMATION.
    const QList<test::RecordingHost::Call>& asked = fixture->Host().messageBoxes;
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.constFirst().text, lines.join(QStringLiteral("\r\n")));
    QCOMPARE(asked.constFirst().caption, QStringLiteral("バージョン情報"));
    QCOMPARE(asked.constFirst().flags, 0x2040U);

    // Out of the topmost place while open, and the box not topmost either; back after.
    QVERIFY(!topmostWhileOpen);
    QVERIFY(!box.stayOnTop);
    QVERIFY(form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    const QStringList after{form->Edit1->text(), form->Edit2->text(), form->Edit5->text()};
    // Equal texts show that the click on GO made while the box was open did not arrive. In the hex
    // row Edit5 would otherwise read 16383.
    QCOMPARE(after, before);
    QTRY_VERIFY(form->isActiveWindow());
    QTRY_COMPARE(Focused(), direction == Direction::HexToDecimal ? form->Edit1 : form->Edit5);
    // The same click, now that the box is gone, converts: it was the box that held it off.
    ClickGoThroughWindow();
    QCOMPARE(direction == Direction::HexToDecimal ? form->Edit5->text() : form->Edit1->text(),
             direction == Direction::HexToDecimal ? QStringLiteral("16383") : QStringLiteral("02"));
}

void TestForm::errorTextFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    auto row = [](const char* name, const char* message, const char* shown) {
        QTest::newRow(name) << QString::fromUtf8(message) << QString::fromUtf8(shown);
    };
    // A full stop is added unless the text is empty or ends at or below "." (0x2E).
    row("ends in a full stop", "bad value.", "bad value.");
    row("ends in !", "bad value!", "bad value!");
    row("ends in a blank", "bad value ", "bad value ");
    row("ends in -, just below", "bad value -", "bad value -");
    row("ends in /, just above", "a/b/", "a/b/.");
    row("ends in a letter", "bad data", "bad data.");
    row("ends in a digit", "error 7", "error 7.");
    row("ends in a double-byte character", "'99' は整数ではありません",
        "'99' は整数ではありません.");
    row("empty", "", "");
}

void TestForm::errorTextFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);

    boxes->Expect();
    // The exception is given to the application directly, without GO, so that messages can be
    // tried which no conversion would produce. The text passes through std::runtime_error as
    // UTF-8, which the row with Japanese text depends on.
    fixture->Application().HandleException(
        std::make_exception_ptr(std::runtime_error(message.toStdString())));
    const QList<SeenBox> seen = boxes->Take();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.constFirst().text, shown);
    QCOMPARE(seen.constFirst().title, QStringLiteral("Tavrelデータコンバート"));
    QCOMPARE(seen.constFirst().icon, QMessageBox::Critical);
}

// END closes the window as the close box does, not merely hiding it; the program's exit on
// it is checked on the real executable.
void TestForm::endClosesWindow() {
    QVERIFY(form->testAttribute(Qt::WA_QuitOnClose));
    class CloseWatcher final : public QObject {
    public:
        int closes = 0;

    protected:
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            // Hiding a window sends no close event, so the count tells real closing from mere
            // disappearing. The filter returns false and lets the event go on to the form, which
            // is then closed as usual.
            if (event->type() == QEvent::Close) {
                ++closes;
            }
            return false;
        }
    } watcher;
    form->installEventFilter(&watcher);
    Click(form->Button3);
    QCOMPARE(watcher.closes, 1);
    QVERIFY(!form->isVisible());
}

void TestForm::enterNavigation_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("nibble");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("next");

    auto row = [](const char* name, Direction direction, bool nibble, int field, const char* next) {
        QTest::newRow(name) << direction << nibble << field << QString::fromLatin1(next);
    };
    row("1, byte", Direction::HexToDecimal, false, 1, "Edit2");
    // The two disabled fields are passed over: in byte mode Enter leads from the second field to
    // GO, in nibble mode to the third.
    row("2, byte skips 3 and 4", Direction::HexToDecimal, false, 2, "Button1");
    row("2, nibble", Direction::HexToDecimal, true, 2, "Edit3");
    row("3, nibble", Direction::HexToDecimal, true, 3, "Edit4");
    row("4, nibble", Direction::HexToDecimal, true, 4, "Button1");
    row("5, read-only", Direction::HexToDecimal, false, 5, "Button1");
    row("1, read-only", Direction::DecimalToHex, false, 1, "Edit2");
    row("2, read-only, byte", Direction::DecimalToHex, false, 2, "Button1");
    row("3, read-only, nibble", Direction::DecimalToHex, true, 3, "Edit4");
    row("5", Direction::DecimalToHex, true, 5, "Button1");
}

void TestForm::enterNavigation() {
    QFETCH(Direction, direction);
    QFETCH(bool, nibble);
    QFETCH(int, field);
    QFETCH(QString, next);

    SetUp(direction, nibble);
    QLineEdit* edit = Field(field);
    Click(edit);
    const QString before = edit->text();
    // Watches the field's own signal from before the key is sent. The count must stay 0, because
    // the form takes the Enter away before the field can handle it.
    QSignalSpy reachedField(edit, &QLineEdit::returnPressed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(Focused()->objectName(), next);
    // The Enter itself goes nowhere: the field never sees it.
    QCOMPARE(edit->text(), before);
    QCOMPARE(reachedField.size(), 0);
    if (auto* reached = qobject_cast<QLineEdit*>(Focused())) {
        QCOMPARE(reached->selectedText(), reached->text());
    }
}

void TestForm::typingWithEnterEndsInConversion() {
    QCOMPARE(Focused(), form->Edit1);
    // The keys go to whichever control has the focus at that moment, not to a named field. The
    // second 7f therefore lands in Edit2 only if Enter has moved the focus there.
    QTest::keyClicks(Focused(), QStringLiteral("7f"));
    QTest::keyClick(Focused(), Qt::Key_Return);
    QTest::keyClicks(Focused(), QStringLiteral("7f"));
    QTest::keyClick(Focused(), Qt::Key_Return);
    QCOMPARE(Focused(), form->Button1);
    // On the button Enter presses it instead of moving on, which converts and puts the focus back
    // on the first field, ready for the next number.
    QTest::keyClick(Focused(), Qt::Key_Return);
    QCOMPARE(form->Edit5->text(), QStringLiteral("16383"));
    QCOMPARE(Focused(), form->Edit1);
    QCOMPARE(form->Edit1->selectedText(), QStringLiteral("7F"));
    QGuiApplication::clipboard()->clear();
    Click(form->Button5);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("16383"));
}

void TestForm::keysThatDoNothing_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");

    for (const char* target : {"CheckBox1", "RadioButton1", "StaticText1", "Edit1", "Button1"}) {
        QTest::addRow("Escape on %s", target) << QString::fromLatin1(target) << int(Qt::Key_Escape);
        // Enter is left out for these two because it does something there: in a field it moves on,
        // and on a button it presses it. Escape is tried on all five controls.
        if (std::string_view(target).starts_with("Edit") ||
            std::string_view(target).starts_with("Button")) {
            continue;
        }
        QTest::addRow("Enter on %s", target) << QString::fromLatin1(target) << int(Qt::Key_Return);
    }
}

void TestForm::keysThatDoNothing() {
    QFETCH(QString, target);
    QFETCH(int, key);

    // A finished conversion gives the key something to spoil: filled fields, a result and an
    // enabled Copy button.
    TypeInto(form->Edit1, QStringLiteral("7F"));
    TypeInto(form->Edit2, QStringLiteral("7F"));
    PressGo();
    auto* widget = form->findChild<QWidget*>(target);
    QVERIFY(widget != nullptr);
    const bool focusable = target != u"StaticText1";
    if (focusable) {
        widget->setFocus(Qt::TabFocusReason);
    } else {
        // A static text is reached only by the mouse. It must not take the focus from the
        // check box, where Enter does nothing, nor pass it to the field it labels.
        form->CheckBox1->setFocus(Qt::TabFocusReason);
    }
    QWidget* focusBefore = Focused();
    // Clicking the label is the one way a user could reach it. The focus was noted before the
    // click, so the check at the end covers both the click and the key.
    if (!focusable) {
        Click(widget);
    }
    // Brings the texts and settings into one list, so a single comparison before and after the key
    // covers them all.
    auto state = [this] {
        return QStringList{form->Edit1->text(),
                           form->Edit2->text(),
                           form->Edit5->text(),
                           form->Edit6->text(),
                           QString::number(form->RadioButton1->isChecked()),
                           QString::number(form->CheckBox1->isChecked()),
                           QString::number(form->Button5->isEnabled())};
    };
    const QStringList before = state();
    // As the keyboard delivers it: to the control with the focus.
    QTest::keyClick(form->windowHandle(), static_cast<Qt::Key>(key));
    QCOMPARE(state(), before);
    QCOMPARE(Focused(), focusBefore);
    // Holds in both cases: a control that takes the focus must still have it, and the label must
    // not have received it.
    QCOMPARE(Focused() == widget, focusable);
    QVERIFY(form->isVisible());
}

// Supplies main() and runs the slots of TestForm. The class is declared in a source file and
// carries Q_OBJECT, so the code generated by moc has to be included at the end, where the class is
// fully known.
QTEST_MAIN(TestForm)
#include "tst_form.moc"

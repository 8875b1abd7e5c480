// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace tavrel {

namespace {

// Past this many code units the undo history is dropped before the next edit, so that
// repeated large pastes cannot take memory without end; the edit itself stays undoable.
constexpr qsizetype HistoryBound = 256 * 1024;

constexpr QPalette::ColorGroup Groups[] = {QPalette::Active, QPalette::Inactive,
                                           QPalette::Disabled};

double Luminance(const QColor& color) {
    auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The part of the text up to its first line break.
QString FirstLine(QString text) {
    const auto end =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    text.truncate(end - text.cbegin());
    return text;
}

bool IsTyped(const QString& text) {
    return !text.isEmpty() && text.front().isPrint();
}

} // namespace

QColor ColorValue(TColor color) {
    switch (color) {
    case TColor::clYellow:
        return {255, 255, 0};
    case TColor::clWindow:
        return QApplication::palette("QLineEdit").color(QPalette::Active, QPalette::Base);
    case TColor::clMenu:
        return QApplication::palette("QMenu").color(QPalette::Active, QPalette::Window);
    }
    return {};
}

QString UpperCase(QString text) {
    for (QChar& c : text) {
        c = c.toUpper();
    }
    return text;
}

QColor DisabledTextColor(const QColor& background, const QColor& text) {
    // Halfway to the background reads as disabled; move back towards the text until it is
    // readable: 4.5:1, with room for the glyphs that anti-aliasing never paints in full.
    constexpr double wanted = 5.0;
    for (int towardsBackground = 50; towardsBackground > 0; towardsBackground -= 2) {
        const double t = towardsBackground / 100.0;
        const QColor mixed = QColor::fromRgbF(
            static_cast<float>(text.redF() + (background.redF() - text.redF()) * t),
            static_cast<float>(text.greenF() + (background.greenF() - text.greenF()) * t),
            static_cast<float>(text.blueF() + (background.blueF() - text.blueF()) * t));
        if (Contrast(mixed, background) >= wanted) {
            return mixed.toRgb();
        }
    }
    return text;
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    // A native single-line field takes no dropped text.
    setAcceptDrops(false);
}

void TEdit::SetText(const QString& text) {
    // setText() starts a new undo history; clear() would keep the old text undoable.
    setText(text);
    historyUnits_ = 0;
}

void TEdit::SetColor(TColor color) {
    color_ = color;
    ApplyColor();
}

void TEdit::ApplyColor() {
    QPalette palette = this->palette();
    const QPalette standard = QApplication::palette(this);
    const QColor base = ColorValue(color_);
    for (auto group : Groups) {
        palette.setColor(group, QPalette::Base, base);
        // Dark text on yellow, also under a dark desktop theme.
        const QColor text = color_ == TColor::clYellow
                                ? QColor(Qt::black)
                                : standard.color(QPalette::Active, QPalette::Text);
        palette.setColor(group, QPalette::Text,
                         group == QPalette::Disabled ? DisabledTextColor(base, text) : text);
    }
    setPalette(palette);
    ShowSelection();
}

void TEdit::ShowSelection() {
    // A field without the focus paints its selection as plain text, as a native one hides
    // it; the selection itself stays.
    QPalette palette = this->palette();
    const QPalette standard = QApplication::palette(this);
    const bool shown = hasFocus();
    bool changed = false;
    for (auto group : Groups) {
        const QColor highlight = shown ? standard.color(group, QPalette::Highlight)
                                       : palette.color(group, QPalette::Base);
        const QColor highlighted = shown ? standard.color(group, QPalette::HighlightedText)
                                         : palette.color(group, QPalette::Text);
        if (palette.color(group, QPalette::Highlight) != highlight ||
            palette.color(group, QPalette::HighlightedText) != highlighted) {
            palette.setColor(group, QPalette::Highlight, highlight);
            palette.setColor(group, QPalette::HighlightedText, highlighted);
            changed = true;
        }
    }
    if (changed) {
        setPalette(palette);
    }
}

void TEdit::ForgetHistoryIfHeavy(qsizetype units) {
    historyUnits_ += units;
    if (historyUnits_ <= HistoryBound) {
        return;
    }
    const int start = selectionStart();
    const int length = selectionLength();
    const int cursor = cursorPosition();
    setText(text());
    RestoreSelection(start, length, cursor);
    historyUnits_ = units;
}

void TEdit::Paste(QClipboard::Mode mode) {
    if (isReadOnly()) {
        return;
    }
    const QString text = UpperCase(FirstLine(QGuiApplication::clipboard()->text(mode)));
    if (text.isEmpty() && !hasSelectedText()) {
        return;
    }
    ForgetHistoryIfHeavy(text.size() + selectionLength());
    // A paste is one step of its own in the undo history.
    CloseUndoStep();
    insert(text);
    CloseUndoStep();
}

void TEdit::CloseUndoStep() {
    // Qt closes an undo step when the cursor moves; move it away and back.
    const int start = selectionStart();
    const int length = selectionLength();
    const int cursor = cursorPosition();
    const int elsewhere = cursor > 0 ? 0 : static_cast<int>(text().size());
    if (elsewhere == cursor) {
        return;
    }
    setCursorPosition(elsewhere);
    RestoreSelection(start, length, cursor);
}

void TEdit::RestoreSelection(int start, int length, int cursor) {
    if (length > 0) {
        // The cursor stays at the end of the selection it was on.
        if (cursor == start) {
            setSelection(start + length, -length);
        } else {
            setSelection(start, length);
        }
    } else {
        setCursorPosition(cursor);
    }
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        Paste(QClipboard::Clipboard);
        event->accept();
        return;
    }
    const QString text = event->text();
    if (IsTyped(text) || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
        event->matches(QKeySequence::Cut)) {
        ForgetHistoryIfHeavy(std::max(1, selectionLength()));
    }
    const QString capitals = UpperCase(text);
    if (capitals == text) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The capital goes in as typed, so that it joins the undo history like any key.
    QKeyEvent capital(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                      event->nativeVirtualKey(), event->nativeModifiers(), capitals,
                      event->isAutoRepeat(), static_cast<quint16>(event->count()), event->device());
    QLineEdit::keyPressEvent(&capital);
    event->setAccepted(capital.isAccepted());
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the X11 selection; it too keeps the first line only.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (rect().contains(event->position().toPoint())) {
            Paste(QClipboard::Selection);
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Qt's own menu pastes past our reach, so the menu is built here, with Qt's texts.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    auto add = [menu](const char* text, QKeySequence::StandardKey key, bool enabled,
                      auto&& triggered) {
        QAction* action = menu->addAction(QLineEdit::tr(text));
        action->setShortcut(key);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, triggered);
    };
    add("&Undo", QKeySequence::Undo, editable && isUndoAvailable(), [this] { undo(); });
    add("&Redo", QKeySequence::Redo, editable && isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, editable && selected, [this] {
        ForgetHistoryIfHeavy(selectionLength());
        cut();
    });
    add("&Copy", QKeySequence::Copy, selected, [this] { copy(); });
    add("&Paste", QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        [this] { Paste(QClipboard::Clipboard); });
    add("Delete", QKeySequence::Delete, editable && selected, [this] {
        ForgetHistoryIfHeavy(selectionLength());
        del();
    });
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !text().isEmpty() && selectedText() != text(),
        [this] { selectAll(); });
    menu->popup(event->globalPos());
}

void TEdit::focusInEvent(QFocusEvent* event) {
    ShowSelection();
    QLineEdit::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    ShowSelection();
}

void TEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        ShowSelection();
    }
}

TControlStyle::TControlStyle() : QProxyStyle(QApplication::style()->name()) {}

int TControlStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) {
        return ToolTipDelayMs;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace tavrel

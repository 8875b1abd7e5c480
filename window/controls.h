// SPDX-License-Identifier: MIT
#pragma once

// The form's controls where Qt's own differ from the native ones the window is described
// with. The form description names these classes.

#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRadioButton>

namespace tavrel {

// Background roles of the fields.
enum class TColor { clYellow, clWindow, clMenu };

// The color a role stands for on this desktop, now.
QColor ColorValue(TColor color);

// Letters as capitals, one code unit for one, so that lengths and positions stay.
QString UpperCase(QString text);

// A text color for a disabled field on this background: greyer than the field's own
// text, yet at least 4.5:1 against the background.
QColor DisabledTextColor(const QColor& background, const QColor& text);

// A single-line edit as a native one behaves: typed and pasted letters become capitals
// without losing the undo history, a paste keeps only its first line, the selection shows
// only while the field has the focus, and a text set by the program starts a fresh undo
// history.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    // Replaces the text as the program does; nothing of the old text can be undone back.
    void SetText(const QString& text);

    // Paints the background in the role's color in every state, also after a change of
    // the desktop's colors.
    void SetColor(TColor color);
    void ApplyColor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Paste(QClipboard::Mode mode);
    void ShowSelection();
    void ForgetHistoryIfHeavy(qsizetype units);
    void CloseUndoStep();
    void RestoreSelection(int start, int length, int cursor);

    TColor color_ = TColor::clWindow;
    // About how many code units the undo history holds.
    qsizetype historyUnits_ = 0;
};

// A radio button and a check box that take a click anywhere on their rectangle.
class TRadioButton : public QRadioButton {
    Q_OBJECT

public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class TCheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The controls' style: the application's, with the tooltip delay of the window's desktop.
class TControlStyle final : public QProxyStyle {
    Q_OBJECT

public:
    static constexpr int ToolTipDelayMs = 500;
    static constexpr int ToolTipDurationMs = 2500;

    TControlStyle();

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

} // namespace tavrel

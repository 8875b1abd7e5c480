// SPDX-License-Identifier: MIT
// The floor for the start-up benchmark: the window's sixteen widgets with the same texts,
// font and colours, painting the same first frame, made in plain code, with no guard, no
// form description and no handlers.
#include "first_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include <string_view>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("Tavrelデータコンバート"));
    QFont font;
    font.setFamilies({QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(12);
    window.setFont(font);
    window.setFixedSize(295, 88);

    auto place = [](QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(x, y, w, h);
    };
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(&window);
        place(edit, 96 + 32 * i, 0, 25, 20);
        edit->setEnabled(i < 2);
        if (i < 2) {
            QPalette yellow = edit->palette();
            yellow.setColor(QPalette::Base, QColor(255, 255, 0));
            yellow.setColor(QPalette::Text, Qt::black);
            edit->setPalette(yellow);
        }
    }
    place(new QLineEdit(&window), 96, 24, 89, 20);
    auto* hex = new QRadioButton(QStringLiteral("16進数⇒10進数"), &window);
    hex->setChecked(true);
    place(hex, 16, 48, 121, 17);
    place(new QRadioButton(QStringLiteral("10進数⇒16進数"), &window), 16, 64, 121, 17);
    int y = 2;
    for (const QString& text : {QStringLiteral("16進数データ"), QStringLiteral("10進数データ")}) {
        auto* label = new QLabel(text, &window);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->move(8, y);
        label->resize(label->sizeHint());
        y += 24;
    }
    place(new QCheckBox(QStringLiteral("ニブル"), &window), 232, 0, 57, 17);
    const struct {
        const char* text;
        int x;
        int y;
    } buttons[] = {
        {"GO", 200, 32}, {"CLS", 200, 56}, {"END", 240, 56}, {"Info", 160, 56}, {"Copy", 240, 32}};
    for (const auto& button : buttons) {
        auto* push = new QPushButton(QString::fromLatin1(button.text), &window);
        place(push, button.x, button.y, 33, 17);
        push->setEnabled(button.text != std::string_view("Copy"));
    }
    auto* hidden = new QLineEdit(&window);
    place(hidden, 264, 80, 33, 20);
    hidden->hide();

    new QuitAfterFirstFrame(&window);
    window.show();
    return QApplication::exec();
}

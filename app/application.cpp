#include "application.h"

#include "textint.h"

#include <QMessageBox>

namespace tavrel {

TApplication::TApplication(QString title) : title_(std::move(title)) {}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0U) {
    case MB_ICONSTOP:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // Only the single OK button is ever asked for.
    QMessageBox box(icon, caption, plain, QMessageBox::Ok, mainForm_);
    box.setTextFormat(Qt::PlainText);
    // Modal to the whole program, and kept above the stay-on-top main window.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    if (mainForm_ != nullptr) {
        mainForm_->activateWindow();
    }
    return IDOK;
}

void TApplication::HandleException(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const EConvertError& e) {
        message = QString::fromStdU16String(e.Message());
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    MessageBox(WithFullStop(message), title_, MB_OK | MB_ICONSTOP);
}

QString TApplication::WithFullStop(QString message) {
    if (!message.isEmpty() && message.back() > u'.') {
        message += u'.';
    }
    return message;
}

} // namespace tavrel

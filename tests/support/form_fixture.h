// SPDX-License-Identifier: MIT
#pragma once

#include "Tavrel_Form.h"
#include "application.h"
#include "formhost.h"

#include <QList>
#include <QString>

namespace tavrel::test {

// The application object's services, with a record of what the form asked of them. The
// boxes are the real ones.
class RecordingHost final : public FormHost {
public:
    struct Call {
        QString text;
        QString caption;
        unsigned flags = 0;
    };

    explicit RecordingHost(TApplication& application) : application_(application) {}

    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;
    void HandleException(std::exception_ptr error) override;

    QList<Call> messageBoxes;
    int exceptions = 0;

private:
    TApplication& application_;
};

// The converter window as a user meets it: made by the program's application object,
// shown, active, the focus in its first field.
class FormFixture {
public:
    FormFixture();

    // Shows the window and waits until it is active; false if it does not become so.
    bool Show();

    TApplication& Application() { return application_; }
    RecordingHost& Host() { return host_; }
    TForm1& Form() { return form_; }

private:
    TApplication application_;
    RecordingHost host_;
    TForm1 form_;
};

} // namespace tavrel::test

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

namespace tavrel {

// Message box flags, with the values the program's message box has always taken.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_ICONSTOP = 0x0010;
inline constexpr unsigned MB_ICONINFORMATION = 0x0040;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;

// What the form needs of the application object that owns it.
class FormHost {
public:
    virtual ~FormHost() = default;

    // A message box modal to the program; lines may be separated by "\r\n".
    virtual int MessageBox(const QString& text, const QString& caption, unsigned flags) = 0;

    // Shows an error that escaped an event handler; the event loop goes on.
    virtual void HandleException(std::exception_ptr error) = 0;

protected:
    FormHost() = default;
    FormHost(const FormHost&) = default;
    FormHost& operator=(const FormHost&) = default;
};

} // namespace tavrel

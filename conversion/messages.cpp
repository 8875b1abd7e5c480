// SPDX-License-Identifier: MIT
#include "messages.h"

namespace tavrel {

std::u16string WithFullStop(std::u16string message) {
    // A character outside ASCII is one unit here, and sorts above ".".
    if (!message.empty() && message.back() > u'.') {
        message += u'.';
    }
    return message;
}

} // namespace tavrel

#include "platform/SystemMessage.h"

#include <cstring>

namespace Platform {

bool GetSystemMessage(int code, std::string& text)
{
    // strerrordesc_np gives the English text whatever the locale, and NULL for unknown numbers.
    const char* description = ::strerrordesc_np(code);
    if (description == nullptr) {
        text.clear();
        return false;
    }
    text = description;
    return true;
}

} // namespace Platform

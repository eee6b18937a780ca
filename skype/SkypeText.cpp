/*
 * Validates UTF-8 and converts text at both ends of the WM_COPYDATA channel. OutgoingText and
 * ReceivedText cut the text at its first NUL and return an empty string for anything that fails
 * IsValidUtf8.
 */
#include "skype/SkypeText.h"

#include <cstring>

namespace zo {

bool IsValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // low and high bound the second byte only; the defaults 0x80 to 0xBF are the ordinary
        // continuation range, and four lead bytes narrow them.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Leads 0xC0 and 0xC1 fall to the final else, as they could only start overlong two-byte
        // forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;  // Overlong below U+0800.
            } else if (lead == 0xED) {
                high = 0x9F;  // Surrogates.
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;  // Overlong below U+10000.
            } else if (lead == 0xF4) {
                high = 0x8F;  // Above U+10FFFF.
            }
        } else {
            return false;
        }
        // The length test comes first, so a sequence cut off by the end is rejected before bytes[i
        // + 1] is read.
        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string OutgoingText(std::string_view text) {
    // The cut happens before validation, so bytes after an embedded NUL are dropped rather than
    // checked.
    text = text.substr(0, text.find('\0'));
    return IsValidUtf8(text) ? std::string(text) : std::string();
}

std::string ReceivedText(const COPYDATASTRUCT* data) {
    if (data == nullptr || data->lpData == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(data->lpData);
    // strnlen stops at cbData even when the sender supplied no terminator.
    const std::string_view line(bytes, strnlen(bytes, data->cbData));
    return IsValidUtf8(line) ? std::string(line) : std::string();
}

}  // namespace zo

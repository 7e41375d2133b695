// SPDX-License-Identifier: MIT
#pragma once
// Text between the window's UTF-16 and the system's UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace tarvolen {

// What cannot be converted becomes U+FFFD.
std::string utf8_text(std::u16string_view text);
std::u16string utf16_text(std::string_view text);
// The same, or nothing when the text is not well-formed UTF-8.
std::optional<std::u16string> well_formed_utf16_text(std::string_view text);

}  // namespace tarvolen

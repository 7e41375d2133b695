// SPDX-License-Identifier: MIT
#pragma once
// The code pages a list may be in, and what the user asks for. Apart from the choice between
// them (encoding.hpp), which reads a sample through the code pages (code_page.hpp), so that the
// code pages need not know of the choice.

namespace tarvolen {

enum class Encoding { cp936, utf8 };

// What the user asks for: a code page, or the choice in encoding.hpp.
enum class EncodingOption { automatic, cp936, utf8 };

}  // namespace tarvolen

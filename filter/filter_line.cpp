#include "filter/filter_line.hpp"

namespace tarvolen {

bool is_numeric_text(std::u16string_view text) noexcept {
    if (text.empty()) return false;
    for (const char16_t c : text)
        if (!detail::is_digit(c)) return false;
    return true;
}

FilterResult filter_line(std::u16string_view line, const FilterSettings& settings) noexcept {
    return basic_filter_line(line, settings);
}

AsciiFilterResult filter_line(std::string_view ascii_line, const FilterSettings& settings) noexcept {
    return basic_filter_line(ascii_line, settings);
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#include "window/link_cursor.hpp"

#include <QBitmap>
#include <QImage>

#include <array>
#include <string_view>

namespace tarvolen {
namespace {

// '#' is black, '.' white, anything else transparent. Rows and columns past the text are
// transparent too. The tip of the index finger is at column 6 of row 0.
constexpr std::array<std::string_view, 22> hand = {
    "      ##",           "     #..#",          "     #..#",          "     #..#",          "     #..#",
    "     #..###",        "     #..#..###",     "     #..#..#..##",   "     #..#..#..#.#",  " ##  #..#..#..#..#",
    "#..# #..#..#..#..#", "#...##...........#", " #...#...........#", "  #..............#", "  #..............#",
    "   #.............#", "   #............#",  "    #...........#",  "    #..........#",   "     #.........#",
    "     #.........#",   "     ###########",
};

constexpr int cursor_size = 32;
constexpr int hot_x = 6;
constexpr int hot_y = 0;

// A 1-bit image in which the pixels for which `set` holds are colour1 (black in a QBitmap).
template <typename Predicate>
QBitmap bitmap_of(Predicate set) {
    QImage image(cursor_size, cursor_size, QImage::Format_MonoLSB);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (std::size_t y = 0; y < hand.size(); ++y) {
        for (std::size_t x = 0; x < hand[y].size(); ++x) {
            if (set(hand[y][x])) image.setPixel(static_cast<int>(x), static_cast<int>(y), 1);
        }
    }
    return QBitmap::fromImage(image, Qt::MonoOnly | Qt::ThresholdDither);
}

}  // namespace

QCursor link_cursor() {
    const QBitmap bits = bitmap_of([](char c) { return c == '#'; });
    const QBitmap mask = bitmap_of([](char c) { return c == '#' || c == '.'; });
    return QCursor(bits, mask, hot_x, hot_y);
}

}  // namespace tarvolen

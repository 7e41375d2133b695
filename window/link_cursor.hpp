// SPDX-License-Identifier: MIT
#pragma once
// The pointing-hand mouse pointer of the link label.

#include <QCursor>

namespace tarvolen {

// A 32 x 32 monochrome cursor drawn from the bitmap in link_cursor.cpp; its hot spot is the
// fingertip, column 6 of row 0.
QCursor link_cursor();

}  // namespace tarvolen

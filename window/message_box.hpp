// SPDX-License-Identifier: MIT
#pragma once
// The window's message box: modal, OK only, no icon, captioned with the application's title,
// and wide enough for a window manager's title bar to show that title whole.

#include <QString>

class QWidget;

namespace tarvolen {

// Shows `text` over `parent` and returns when the user has dismissed it.
void show_message_box(QWidget* parent, const QString& text);

// The width at which a title bar shows `title` whole: window managers write it in a bold font,
// often larger than the application's, between the window's icon and its buttons.
int title_bar_width(const QString& title);

}  // namespace tarvolen

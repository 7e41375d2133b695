// SPDX-License-Identifier: MIT
#pragma once
// The application-wide set-up the window relies on: a fixed style and palette, Qt's own
// Chinese translations for its dialogs, and the fonts of the form.

#include <QFont>
#include <QString>
#include <QStringList>

#include <string>

class QApplication;

namespace tarvolen {

// The caption of the window and of every message box.
inline constexpr char application_title[] = "Tarvolen";

// Sets the classic style and its palette, so that a desktop theme cannot rearrange or recolour
// the form, loads Qt's Chinese translations so that its dialogs and buttons read Chinese, and
// sets the application's name and icon. Call once, right after the QApplication is made.
void set_up_application(QApplication& app);

// The list file as the command line names it (see read_window_command_line; the desktop entry
// passes the file the user opened with the program), as an absolute path; an empty text for an
// empty name.
QString list_file_path(const std::string& written);

// The list file that `tarvolen [options] [LIST]` names, read as read_window_command_line reads
// it, as an absolute path; an empty text when none is named.
QString list_file_argument(const QStringList& arguments);

// "宋体" 9 point, falling back through installed CJK fonts of about its widths, so that every
// caption fits its control.
QFont form_font();

// The window's icon, from the resources.
QIcon application_icon();

}  // namespace tarvolen

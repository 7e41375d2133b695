// SPDX-License-Identifier: MIT
#pragma once
// The window's open and save dialogs: Qt's own dialog, whatever the desktop, with every text in
// Chinese, sizes and dates written the Chinese way whatever the system's locale, and file types
// named from the name's suffix alone, so that a folder of thousands of files opens at once.

#include <QFileDialog>
#include <QString>

#include <memory>

class QWidget;

namespace tarvolen {

// The type shown for a file in the dialogs' type column, from what the file system says of
// it and its suffix: its contents are never looked at. Safe to call from any thread.
QString file_type_name(const QFileInfo& info);

// Sets `dialog` up as the window shows it: all files, an empty file name, and for saving the
// question before an existing file is replaced.
void set_up_file_dialog(QFileDialog& dialog, QFileDialog::AcceptMode mode);

// Shows the dialog over `parent` until the user chooses; the chosen path, or an empty text
// when the dialog was cancelled. The open dialog accepts any typed name, existing or not.
// Taking a dialog down writes Qt's own dialog settings through to the disk, which can take a
// second while the disk is busy; with `keep`, the closed dialog is handed over instead, for the
// caller to take down when that does not matter.
QString ask_for_file(QWidget* parent, QFileDialog::AcceptMode mode, std::unique_ptr<QFileDialog>* keep = nullptr);

}  // namespace tarvolen

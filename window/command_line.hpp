// SPDX-License-Identifier: MIT
#pragma once
// The window's command line, `tarvolen [options] [LIST]`, read before any QApplication is
// made: --help, --version and a wrong option are answered on the terminal, where there may be
// no display for Qt to open. Qt's own options (-platform and the like) are let through for
// Qt to take.

#include <span>
#include <string>

namespace tarvolen {

struct WindowCommandLine {
    enum class Outcome { run, help, version, usage_error } outcome = Outcome::run;
    std::string list;  // the list file named, as written; empty when none is
    std::string text;  // UTF-8: the help or version text, or the reason of a usage error
};

// Reads the command line (arguments[0] being the program).
WindowCommandLine read_window_command_line(std::span<const std::string> arguments);

// The help in Chinese and English; with_qt_options adds the options Qt takes (--help-all).
std::string window_help_text(bool with_qt_options);
std::string window_version_text();

// Writes the help or version text to standard output, or the reason of a usage error to
// standard error, and returns the exit status: 0, or 2 for a usage error or a failed write.
int answer_on_terminal(const WindowCommandLine& line);

}  // namespace tarvolen

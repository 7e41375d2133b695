// SPDX-License-Identifier: MIT
// The program: the main window, until it is closed; `tarvolen LIST` starts it with LIST chosen.
// Help, the version and a wrong option are answered before Qt looks for a display.

#include "output/ending_signals.hpp"
#include "window/application.hpp"
#include "window/command_line.hpp"
#include "window/form1.hpp"

#include <QApplication>
#include <QTimer>

#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const tarvolen::WindowCommandLine line =
        tarvolen::read_window_command_line(std::vector<std::string>(argv, argv + argc));
    if (line.outcome != tarvolen::WindowCommandLine::Outcome::run) return tarvolen::answer_on_terminal(line);
    // Before Qt starts a thread of its own.
    tarvolen::watch_ending_signals();
    QApplication app(argc, argv);
    tarvolen::set_up_application(app);
    const QString list = tarvolen::list_file_path(line.list);
    tarvolen::Form1 form;
    form.show();
    // Checked once the window is up, so that a message about a missing file stands over it.
    if (!list.isEmpty()) QTimer::singleShot(0, &form, [&form, list] { form.open_list_file(list); });
    return QApplication::exec();
}

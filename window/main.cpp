// SPDX-License-Identifier: MIT
// The program: the main window, until it is closed.

#include "window/application.hpp"
#include "window/form1.hpp"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    tarvolen::set_up_application(app);
    tarvolen::Form1 form;
    form.show();
    return QApplication::exec();
}

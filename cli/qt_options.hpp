// SPDX-License-Identifier: MIT
#pragma once
#include "cli/console_host.hpp"

#include <QString>
#include <QStringList>

namespace tarvolen::cli {

struct ParsedOptions {
    enum class Outcome { run, help, version, usage_error } outcome = Outcome::run;
    ConsoleSettings settings;
    QString text;  // the help or version text, or the reason of a usage error
};

// Reads the command line (arguments()[0] being the program) into the settings of a run.
ParsedOptions parse_options(const QStringList& arguments);

}  // namespace tarvolen::cli

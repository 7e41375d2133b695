// SPDX-License-Identifier: MIT
// tarvolen-filter: the generation run of the window, for scripts and servers.

#include "cli/batch.hpp"
#include "cli/qt_options.hpp"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvolen-filter"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVOLEN_VERSION));

    using tarvolen::cli::ParsedOptions;
    const ParsedOptions parsed = tarvolen::cli::parse_options(QCoreApplication::arguments());
    switch (parsed.outcome) {
        case ParsedOptions::Outcome::help:
        case ParsedOptions::Outcome::version:
            std::fputs(parsed.text.toUtf8().constData(), stdout);
            return std::fflush(stdout) == 0 ? tarvolen::cli::exit_finished : tarvolen::cli::exit_failed;
        case ParsedOptions::Outcome::usage_error:
            std::fprintf(stderr, "tarvolen-filter: %s\n%s\n", parsed.text.toUtf8().constData(),
                         "请用 tarvolen-filter --help 查看用法 (see tarvolen-filter --help)");
            return tarvolen::cli::exit_usage;
        case ParsedOptions::Outcome::run: break;
    }
    return tarvolen::cli::run_batch(parsed.settings);
}

// SPDX-License-Identifier: MIT
// How long the window's open and save dialogs take to come up, in folders of 0, 1,344 and
// 5,000 files (or the counts given), beside Qt's dialog as the window had it before: Qt's own
// file types, which ask the MIME database about every file.
//   tarvolen_bench_dialogs [--runs N] [COUNT...]
// For each it prints the time from the start of the dialog to its first showing, and to the
// moment the folder's files are all listed with their types: the first dialog of the row (the
// first of the process for the first row), then the minimum and median of the next N (default 7).
// Figures only; nothing passes or fails on them.

#include "window/application.hpp"
#include "window/file_dialog.hpp"
#include "window/form1.hpp"

#include <QApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A folder of lists as they pile up: text files, compressed ones and files without a suffix.
void fill(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        static const char* const suffixes[] = {".txt", ".txt.gz", "", ".zip", ".csv"};
        QFile file(QStringLiteral("%1/list-%2%3")
                       .arg(folder)
                       .arg(i, 5, 10, QLatin1Char('0'))
                       .arg(QLatin1String(suffixes[i % 5])));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        file.write("abc.com.cn\n7qarn.com.cn\n");
    }
}

struct Times {
    double shown = 0;
    double listed = 0;
};

// One dialog over `form`, opened in `path`. (The window's dialogs open where the last one was,
// at first in the working folder.)
Times open_once(QWidget& form, const QString& path, QFileDialog::AcceptMode mode, bool as_the_window_has_it,
                int files) {
    const Clock::time_point start = Clock::now();
    QFileDialog dialog(&form);
    if (as_the_window_has_it) {
        tarvolen::set_up_file_dialog(dialog, mode);
    } else {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QFileDialog::tr("All Files (*)"));
        dialog.selectFile(QString());
    }
    dialog.setDirectory(path);
    Times times;
    auto* model = dialog.findChild<QFileSystemModel*>();
    const QModelIndex folder = model->index(path);
    // Listed: every file is in the model with its type.
    const auto listed = [&] {
        if (model->rowCount(folder) < files) return false;
        for (int row = 0; row < model->rowCount(folder); ++row) {
            if (model->index(row, 2, folder).data().toString().isEmpty()) return false;
        }
        return true;
    };
    QTimer::singleShot(0, &dialog, [&] { times.shown = ms_since(start); });
    // Checked when the model says the folder is read, and from then on each time round the loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (times.shown > 0 && listed()) {
            times.listed = ms_since(start);
            poll.stop();
            dialog.reject();
        }
    });
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&] { poll.start(0); });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
    dialog.exec();
    return times;
}

void report(const char* what, const std::vector<Times>& runs) {
    std::vector<double> shown, listed;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        shown.push_back(runs[i].shown);
        listed.push_back(runs[i].listed);
    }
    std::sort(shown.begin(), shown.end());
    std::sort(listed.begin(), listed.end());
    std::printf("%-40s shown %7.1f ms first, %6.1f min, %6.1f median; listed %7.1f ms first, %6.1f min, %6.1f median\n",
                what, runs[0].shown, shown.front(), shown[shown.size() / 2], runs[0].listed, listed.front(),
                listed[listed.size() / 2]);
}

void quiet_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    alarm(900);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it is measured
    qInstallMessageHandler(quiet_messages);
    // Qt's dialogs keep their last folder in the user's settings: keep the real ones apart.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    tarvolen::set_up_application(app);

    int runs = 7;
    std::vector<int> counts;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--runs") && i + 1 < arguments.size()) {
            runs = std::max(2, arguments[++i].toInt());
        } else {
            counts.push_back(arguments[i].toInt());
        }
    }
    if (counts.empty()) counts = {0, 1344, 5000};

    tarvolen::Form1 form;
    form.show();
    QCoreApplication::processEvents();
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    for (const int count : counts) {
        QTemporaryDir folder;
        fill(folder.path(), count);
        for (const bool ours : {true, false}) {
            for (const auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
                std::vector<Times> times;
                for (int run = 0; run <= runs; ++run)
                    times.push_back(open_once(form, folder.path(), mode, ours, count));
                const QString what =
                    QStringLiteral("%1 files, %2 dialog, %3")
                        .arg(count)
                        .arg(mode == QFileDialog::AcceptOpen ? QStringLiteral("open") : QStringLiteral("save"))
                        .arg(ours ? QStringLiteral("window's") : QStringLiteral("Qt's types"));
                report(qPrintable(what), times);
            }
        }
    }
    return 0;
}

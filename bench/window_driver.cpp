// SPDX-License-Identifier: MIT
// The generation run through the real main window, as a user would start it:
//   tarvolen_bench_window [--threads N] F LIST OUTPUT
// fills Form1's controls with filter F (as bench/filters.hpp spells them), clicks Command2,
// types OUTPUT into the real save dialog and presses Return, and dismisses the finished message.
// A 1 ms timer, which can only fire when the window processes its events, records the largest
// gap between two of its firings while the run reads the list. Prints one line:
//   run_seconds=S max_gap_ms=G max_gap_at=T turns=N peak_rss_kib=K

#include "bench/filters.hpp"
#include "window/application.hpp"
#include "window/form1.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Widget>
Widget* child(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        std::fprintf(stderr, "the window has no %s\n", name);
        std::exit(1);
    }
    return widget;
}

QString to_qstring(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Answers the run's dialogs and measures the gaps between event-processing turns.
class Operator : public QObject {
public:
    Operator(QString output) : output_(std::move(output)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &Operator::tick);
        timer_.start();
    }

    bool finished = false;
    QString failure;
    double run_seconds = 0;
    double max_gap_ms = 0;
    double max_gap_at = 0;  // seconds into the run
    long turns = 0;

private:
    void tick() {
        // Typing into the dialog processes events, and with them this timer again.
        if (busy_) return;
        busy_ = true;
        act();
        busy_ = false;
    }

    void act() {
        const Clock::time_point now = Clock::now();
        QWidget* modal = QApplication::activeModalWidget();
        // A tick with no dialog open during the run is a turn the run gave the window; the one
        // that finds the finished message is not, since the run has ended before it.
        if (measuring_ && modal == nullptr) {
            const double gap = std::chrono::duration<double, std::milli>(now - last_tick_).count();
            if (gap > max_gap_ms) {
                max_gap_ms = gap;
                max_gap_at = std::chrono::duration<double>(now - start_).count();
            }
            ++turns;
        }
        last_tick_ = now;
        if (modal == nullptr) return;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (edit == nullptr || !edit->isVisible()) return;
            if (edit->text() != output_) {
                edit->clear();
                QTest::keyClicks(edit, output_);
            }
            QTest::keyClick(edit, Qt::Key_Return);
            if (QApplication::activeModalWidget() != dialog) {
                start_ = Clock::now();
                last_tick_ = start_;
                measuring_ = true;
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box->text() == QStringLiteral("生成完毕！")) {
                if (measuring_) run_seconds = std::chrono::duration<double>(now - start_).count();
                measuring_ = false;
                finished = true;
                box->button(QMessageBox::Ok)->click();
            } else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                yes->click();  // replace the output file
            } else {
                measuring_ = false;
                failure = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    }

    QString output_;
    QTimer timer_;
    bool busy_ = false;
    bool measuring_ = false;
    Clock::time_point start_, last_tick_;
};

// The offscreen platform's notes on what it cannot do would fill the benchmark's table.
void quiet_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A dialog that never comes ends the benchmark instead of hanging it.
    alarm(900);
    qInstallMessageHandler(quiet_messages);
    QApplication app(argc, argv);
    tarvolen::set_up_application(app);
    QStringList args = QApplication::arguments();
    // The run's threads: by default the window's own choice, one for each core.
    unsigned threads = 0;
    if (args.size() > 2 && args[1] == QStringLiteral("--threads")) {
        threads = args[2].toUInt();
        args.remove(1, 2);
    }
    const tarvolen::bench::BenchFilter* filter =
        args.size() == 4 ? tarvolen::bench::find_bench_filter(args[1].toStdString()) : nullptr;
    if (filter == nullptr) {
        std::fputs("usage: tarvolen_bench_window [--threads N] F LIST OUTPUT (F one of bench/filters.hpp's)\n", stderr);
        return 2;
    }

    tarvolen::Form1 form;
    form.set_run_threads(threads);
    form.show();
    child<QLineEdit>(form, "file_name")->setText(args[2]);
    child<QLineEdit>(form, "pre_del")->setText(to_qstring(filter->pre_del));
    child<QLineEdit>(form, "last_del")->setText(to_qstring(filter->last_del));
    child<QLineEdit>(form, "include_str")->setText(to_qstring(filter->include_str));
    child<QLineEdit>(form, "domain_kind")->setText(to_qstring(filter->domain_kind));
    child<QComboBox>(form, "bit")->setCurrentIndex(filter->bit_index);
    child<QCheckBox>(form, "Check1")->setChecked(filter->check1);
    const char* option = filter->option1 == 2 ? "Option1(2)" : filter->option1 == 3 ? "Option1(3)" : "Option1(0)";
    child<QRadioButton>(form, option)->setChecked(true);

    Operator op(args[3]);
    QTimer::singleShot(0, &form, [&] {
        QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton);
        QApplication::quit();
    });
    QApplication::exec();

    if (!op.finished) {
        std::fprintf(stderr, "the run did not finish: %s\n", op.failure.toUtf8().constData());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("run_seconds=%.6f max_gap_ms=%.3f max_gap_at=%.3f turns=%ld peak_rss_kib=%ld\n", op.run_seconds,
                op.max_gap_ms, op.max_gap_at, op.turns, usage.ru_maxrss);
    return 0;
}

// SPDX-License-Identifier: MIT
// The real program's command line where there is no display: --help, --version and a wrong
// option are answered on the terminal, in Chinese and English, before Qt looks for a display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>

namespace {

// The defaults stand for a program that gave no result: a status of -1 matches no row of the
// table, which expect 0 or 2.
struct Answer {
    int status = -1;
    QString out;
    QString err;
};

// The program run with no display to open and the C locale.
Answer run_without_display(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well as the display names, because a platform such as offscreen set
    // by the caller would let Qt start without a display and hide a lookup made too early.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARVOLEN_PROGRAM), arguments);
    Answer answer;
    // This is false after 30 seconds without an end, and also when the program could not be
    // started. Both leave the status at -1 and the texts empty.
    if (!program.waitForFinished(30000)) return answer;
    // An exit code means something only after a normal exit, so a crash is reported as 128, which
    // differs from the expected 0 and 2.
    answer.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : 128;
    // The bytes are decoded as UTF-8 although the child runs in the C locale, so Chinese text must
    // come out as UTF-8 whatever the locale says.
    answer.out = QString::fromUtf8(program.readAllStandardOutput());
    answer.err = QString::fromUtf8(program.readAllStandardError());
    return answer;
}

// Only U+4E00 to U+9FFF counts, so a line with nothing but full-width punctuation such as U+FF0C
// is not Chinese, and neither is an empty line.
bool has_chinese(const QString& line) {
    return std::any_of(line.begin(), line.end(),
                       [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before answers() and runs that once for each row. The values of a row
    // must follow the order and types of the columns.
    void answers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out_start");    // what standard output starts with
        QTest::addColumn<QStringList>("out_has");  // and holds
        QTest::addColumn<QString>("err");          // standard error, whole

        const QString usage = QStringLiteral("用法 / usage: tarvolen ");
        const QString version = QStringLiteral("tarvolen " TARVOLEN_VERSION "\n");
        const QStringList help = {QStringLiteral("  -h, --help"), QStringLiteral("显示本帮助"),
                                  QStringLiteral("show this help"), QStringLiteral("  -V, --version")};
        // Builds the whole of standard error, both lines with their newlines, since answers()
        // compares it exactly.
        const auto wrong = [](const char* reason) {
            return QStringLiteral("tarvolen: ") + QString::fromUtf8(reason) +
                   QStringLiteral("\n请用 tarvolen --help 查看用法 (see tarvolen --help)\n");
        };
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << help << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << usage << help << QString();
        QTest::newRow("--help after a list")
            << QStringList{QStringLiteral("名单.txt"), QStringLiteral("--help")} << 0 << usage << help << QString();
        QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")} << 0 << usage
                                    << (help + QStringList{QStringLiteral("  -platform NAME"),
                                                           QStringLiteral("  -qwindowgeometry GEOMETRY")})
                                    << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version << QStringList()
                                   << QString();
        QTest::newRow("-V") << QStringList{QStringLiteral("-V")} << 0 << version << QStringList() << QString();
        // Here offscreen is the value of -platform and not a list, while -style carries its value
        // after the equals sign. The version must still be found behind them.
        QTest::newRow("--version after Qt's options")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style=fusion"),
                           QStringLiteral("--reverse"), QStringLiteral("--version")}
            << 0 << version << QStringList() << QString();
        QTest::newRow("an unknown long option")
            << QStringList{QStringLiteral("--frobnicate")} << 2 << QString() << QStringList()
            << wrong("无法识别的选项 (unknown option): --frobnicate");
        QTest::newRow("an unknown letter")
            << QStringList{QStringLiteral("-x"), QStringLiteral("名单.txt")} << 2 << QString() << QStringList()
            << wrong("无法识别的选项 (unknown option): -x");
        // The wrong option comes first and wins: status 2 and no help on standard output.
        QTest::newRow("an unknown option before --help")
            << QStringList{QStringLiteral("--colour"), QStringLiteral("--help")} << 2 << QString() << QStringList()
            << wrong("无法识别的选项 (unknown option): --colour");
        // The message names the option alone, without "=all".
        QTest::newRow("a value given to --help")
            << QStringList{QStringLiteral("--help=all")} << 2 << QString() << QStringList()
            << wrong("这个选项不带值 (this option takes no value): --help");
        QTest::newRow("-platform without its value")
            << QStringList{QStringLiteral("-platform")} << 2 << QString() << QStringList()
            << wrong("选项缺少值 (the option needs a value): -platform");
    }

    void answers() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out_start);
        QFETCH(QStringList, out_has);
        QFETCH(QString, err);
        const Answer answer = run_without_display(arguments);
        // Standard error is compared first because a failed comparison ends the test, and its text
        // tells more than a bare status.
        QCOMPARE(answer.err, err);
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.out.startsWith(out_start), qPrintable(answer.out));
        // Every string starts with an empty one, so the check above proves nothing for the error
        // rows; this one demands that standard output is really empty.
        if (out_start.isEmpty()) QCOMPARE(answer.out, QString());
        for (const QString& text : out_has) QVERIFY2(answer.out.contains(text), qPrintable(text));
    }

    // Each option of the help is explained in Chinese on the line of its name, or on the next
    // one when the name is long, and then in English on the line after.
    void help_explains_in_chinese_then_english() {
        const Answer answer = run_without_display({QStringLiteral("--help-all")});
        QCOMPARE(answer.status, 0);
        const QStringList lines = answer.out.split(QLatin1Char('\n'));
        int options = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].startsWith(QStringLiteral("  -"))) continue;
            ++options;
            const qsizetype chinese = has_chinese(lines[i]) ? i : i + 1;
            // The bound is tested first and covers both lookups, here and below. With 10 lines and
            // a Chinese index of 9, 10 < 10 fails the test instead of reading past the end.
            QVERIFY2(chinese + 1 < lines.size() && has_chinese(lines[chinese]), qPrintable(lines[i]));
            const QString english = lines[chinese + 1].trimmed();
            // Trimming removes the indent, so a leading dash means the next option has begun and
            // the English line is absent.
            QVERIFY2(!english.isEmpty() && !has_chinese(english) && !english.startsWith(QLatin1Char('-')),
                     qPrintable(lines[i]));
        }
        // Without this count, help with no recognised option lines would pass, as the loop would
        // have checked nothing.
        QVERIFY2(options >= 4, qPrintable(answer.out));
    }
};

// The test itself runs without a GUI application, so it needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"

// SPDX-License-Identifier: MIT
// Generation runs started from the window's button, with the real save dialog and message
// boxes answered by the test, and the window used while a run is in progress.

#include "window/form1.hpp"
#include "window/tests/slow_form.hpp"
#include "window/tests/test_support.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using tarvolen::Form1;
using tarvolen::Turn;
using namespace tarvolen::testing;

namespace {

// Drives the window's generation run from end to end: each test writes a list into a temporary
// folder, queues the dialogs it expects in a ModalScript, clicks Command2 and then compares the
// output bytes, the boxes seen and the state of the window. The answers must be queued before the
// click, because the click returns only once the run and its dialogs are over. Tests that act in
// the middle of a run use a SlowForm to stretch it and an InsideRun to step in while the form
// processes events. The byte count given to that turn then tells exactly which lines must be in
// the output.
QLineEdit* line_edit(const Form1& form, const QString& name) { return form.findChild<QLineEdit*>(name); }
QPushButton* command2(const Form1& form) { return form.findChild<QPushButton*>(QStringLiteral("Command2")); }

// `count` lines that the start contents of the window accept, 14 bytes each.
QByteArray accepted_lines(int count) {
    // The fixed length lets tests turn byte counts into lines: "7qarn", one digit, ".com.cn" and
    // the newline make 5 + 1 + 7 + 1 = 14. The digit is i % 10 so that it stays one character
    // beyond ten lines; 300 lines are 4200 bytes.
    QByteArray lines;
    for (int i = 0; i < count; ++i) lines += "7qarn" + QByteArray::number(i % 10) + ".com.cn\n";
    return lines;
}

QString problems_of(const ModalScript& script) { return script.problems().join(QStringLiteral("; ")); }

}  // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to get the rows
// for the slot of the same name. Each test builds its own form and folder on the stack, so no
// state passes from one test to the next except through the application object.
class RunTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, when the locals of the test
    // are already destroyed. A top-level widget still alive here was left behind by the test or by
    // the window, and its class and title are put in the failure text.
    void cleanup() {
        const QStringList left = top_level_widgets_left();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    void whole_run_data() {
        QTest::addColumn<QByteArray>("existing");  // the output file before the run; empty: none
        QTest::newRow("new output") << QByteArray();
        QTest::newRow("existing output replaced") << QByteArray("old.com.cn\nmore.com.cn\nand more\n");
    }

    void whole_run() {
        QFETCH(QByteArray, existing);
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        // GBK: 中 is D6 D0, 国际 is B9 FA BC CA.
        write_bytes(list,
                    "a7qarn.com.cn\n"
                    "7qarnb.com.cn\n"
                    "x7qarn.com\n"
                    "  c7qarnd.com.cn  \n"
                    "7qar.com.cn\n"
                    "b.7qarn.com.cn\n"
                    "\xd6\xd0"
                    "7qarn.com.cn\n"
                    "7qarn.net.com.cn\n"
                    "\xb9\xfa\xbc\xca.com.cn\n"
                    "7QARN.com.cn\n"
                    "e7qarn.com.cn");
        if (!existing.isEmpty()) write_bytes(output, existing);

        Form1 form;
        // The keys typed next stand for a user at the keyboard, so the window is made active
        // first. The tests that fill the boxes with setText need only show().
        QVERIFY(show_active(form));
        QTest::keyClicks(line_edit(form, QStringLiteral("file_name")), list);
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen question;
        MessageSeen finished;
        script.expect_file_dialog(&dialog, output);
        // The script answers strictly in queue order. The question about replacing comes up
        // between the save dialog and the final message, and only when the file exists; queued
        // without an existing file it would block the final message until the deadline.
        if (!existing.isEmpty()) script.expect_message(&question, QMessageBox::Yes);
        script.expect_message(&finished);
        click(command2(form));
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));

        // Five of the eleven lines remain, in list order. The spaces around c7qarnd are gone, the
        // GBK bytes come through unchanged, and the unterminated last line gains a newline.
        // Refused are the line ending in plain .com, the one with 7qar, those with a further dot
        // before .com.cn, the one without 7qarn and the one in capitals.
        QCOMPARE(read_bytes(output), QByteArray("a7qarn.com.cn\n"
                                                "7qarnb.com.cn\n"
                                                "c7qarnd.com.cn\n"
                                                "\xd6\xd0"
                                                "7qarn.com.cn\n"
                                                "e7qarn.com.cn\n"));
        QCOMPARE(dialog.count, 1);
        QCOMPARE(dialog.accept_mode, QFileDialog::AcceptSave);
        // The script finds the name box by looking among the child widgets of the dialog, which
        // works only with Qt's own dialog and not with the one of the platform.
        QVERIFY(dialog.widget_dialog);
        QVERIFY(dialog.confirms_overwrite);
        QCOMPARE(dialog.file_name, QString());
        QCOMPARE(dialog.name_filters, QStringList{QStringLiteral("所有文件 (*)")});
        QCOMPARE(dialog.title, QStringLiteral("另存为"));
        if (!existing.isEmpty()) {
            QCOMPARE(question.count, 1);
            QVERIFY2(
                question.text.contains(QStringLiteral("out.txt")) && question.text.contains(QStringLiteral("替换")),
                qPrintable(question.text));
        }
        QCOMPARE(finished.count, 1);
        QCOMPARE(finished.title, QStringLiteral("Tarvolen"));
        QCOMPARE(finished.text, QStringLiteral("生成完毕！"));
        QCOMPARE(finished.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(finished.icon, QMessageBox::NoIcon);
        QCOMPARE(finished.ok_caption, QStringLiteral("确定"));
        QVERIFY(finished.application_modal);
        QVERIFY(command2(form)->isEnabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarvolen"));
    }

    // Three answers for two windows: the save dialog takes the name of an existing file, the
    // question is answered No, and the same save dialog becomes the active one again. The script
    // can answer it a second time because its first answer, which was still inside the Return key
    // press, has ended by then.
    void replace_declined() {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        write_bytes(list, accepted_lines(3));
        write_bytes(output, "keep me\n");
        Form1 form;
        form.show();
        line_edit(form, QStringLiteral("file_name"))->setText(list);
        ModalScript script;
        FileDialogSeen dialog;
        FileDialogSeen again;
        MessageSeen question;
        script.expect_file_dialog(&dialog, output);
        script.expect_message(&question, QMessageBox::No);
        // The dialog stays open for another name; the user cancels it.
        script.expect_file_dialog(&again, QString());
        click(command2(form));
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(question.count, 1);
        QCOMPARE(again.count, 1);
        QCOMPARE(read_bytes(output), QByteArray("keep me\n"));
        QVERIFY(command2(form)->isEnabled());
    }

    void checks_before_the_run_data() {
        QTest::addColumn<QString>("file_name");  // "LIST" stands for the list's path, "FOLDER" for the folder's
        QTest::addColumn<QString>("message");
        // Only a truly empty box gets the request to choose a file. Three spaces count as a name
        // and get the message that the file does not exist, so the emptiness check must not trim.
        QTest::newRow("empty") << ""
                               << "请先选择域名列表文件！";
        QTest::newRow("spaces only") << "   "
                                     << "指定域名列表文件不存在！";
        QTest::newRow("a folder") << "FOLDER"
                                  << "指定域名列表文件不存在！";
        QTest::newRow("no such file") << "FOLDER/none.txt"
                                      << "指定域名列表文件不存在！";
        // With the space in front, the path names no existing file although the list itself is
        // there. The run must therefore look up the text as typed.
        QTest::newRow("a leading space") << " LIST"
                                         << "指定域名列表文件不存在！";
    }

    void checks_before_the_run() {
        QFETCH(QString, file_name);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        write_bytes(list, accepted_lines(3));
        // The rows are built before the temporary folder exists, so they carry placeholders that
        // are filled in here. "FOLDER/none.txt" becomes a path inside the real folder, where no
        // such file was written.
        file_name.replace(QStringLiteral("LIST"), list).replace(QStringLiteral("FOLDER"), folder.path());

        Form1 form;
        form.show();
        line_edit(form, QStringLiteral("file_name"))->setText(file_name);
        // The spaces show whether a failed check leaves the other boxes alone. In save_cancelled,
        // where the checks pass, boxes with such spaces end up trimmed.
        line_edit(form, QStringLiteral("pre_del"))->setText(QStringLiteral("  a  "));
        line_edit(form, QStringLiteral("include_str"))->setText(QStringLiteral(" 7qarn "));
        ModalScript script;
        MessageSeen box;
        script.expect_message(&box);
        click(command2(form));
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(box.count, 1);
        QCOMPARE(box.text, message);
        QCOMPARE(box.title, QStringLiteral("Tarvolen"));
        // Nothing was trimmed, no dialog came, and the button stayed.
        QCOMPARE(line_edit(form, QStringLiteral("file_name"))->text(), file_name);
        QCOMPARE(line_edit(form, QStringLiteral("pre_del"))->text(), QStringLiteral("  a  "));
        QCOMPARE(line_edit(form, QStringLiteral("include_str"))->text(), QStringLiteral(" 7qarn "));
        QVERIFY(command2(form)->isEnabled());
        // The list is still the only file, so a failed check has created no output.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.txt")});
    }

    void save_cancelled() {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        write_bytes(list, accepted_lines(3));
        Form1 form;
        form.show();
        line_edit(form, QStringLiteral("file_name"))->setText(list);
        line_edit(form, QStringLiteral("pre_del"))->setText(QStringLiteral(" new- "));
        line_edit(form, QStringLiteral("include_str"))->setText(QStringLiteral(" 7qarn "));
        // Starts as false so that the test fails if the answer below never runs.
        bool disabled_during_dialog = false;
        ModalScript script;
        FileDialogSeen dialog;
        // Uses expect directly because the state of the button has to be read while the dialog is
        // open, which expect_file_dialog does not do. Closing the dialog has to end the run just
        // as a cancel does.
        script.expect("save dialog, cancelled", "QFileDialog", [&](QWidget* modal) {
            disabled_during_dialog = !command2(form)->isEnabled();
            ++dialog.count;
            modal->close();
        });
        click(command2(form));
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(dialog.count, 1);
        QVERIFY(disabled_during_dialog);
        QVERIFY(command2(form)->isEnabled());
        // The boxes are trimmed although the run was cancelled: trimming comes after the file
        // checks and does not wait for a file to be chosen.
        QCOMPARE(line_edit(form, QStringLiteral("pre_del"))->text(), QStringLiteral("new-"));
        QCOMPARE(line_edit(form, QStringLiteral("include_str"))->text(), QStringLiteral("7qarn"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.txt")});
    }

    void start_button_disabled_during_the_run() {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        // At 200 microseconds or more for each line, 300 lines take at least 60 ms, which leaves
        // the 1 ms timer of InsideRun many chances to fire during the run.
        write_bytes(list, accepted_lines(300));
        SlowForm form;
        form.show();
        line_edit(form, QStringLiteral("file_name"))->setText(list);
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen finished;
        script.expect_file_dialog(&dialog, output);
        script.expect_message(&finished);
        // Both flags start at the value that fails the test, so an action that never ran cannot
        // pass for a good result.
        bool was_enabled = true;
        bool other_controls_enabled = false;
        InsideRun inside(form, [&] {
            was_enabled = command2(form)->isEnabled();
            other_controls_enabled = line_edit(form, QStringLiteral("pre_del"))->isEnabled() &&
                                     form.findChild<QWidget*>(QStringLiteral("Command1"))->isEnabled();
            // A second run cannot start: the click does nothing, and no second dialog comes.
            click(command2(form));
            // Returning true ends the action after one call; returning false would repeat the
            // click on each later tick.
            return true;
        });
        click(command2(form));
        QVERIFY(inside.done());
        // A second save dialog would match nothing in the queue, since a message box is expected
        // next. The script would note it as unexpected and close it, so it would show up in
        // problems() and not in dialog.count.
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QVERIFY(!was_enabled);
        QVERIFY(other_controls_enabled);
        QCOMPARE(dialog.count, 1);
        QCOMPARE(finished.count, 1);
        // Every line is accepted, so the output equals the input byte for byte. A second run mixed
        // into the first would show here as repeated or lost lines.
        QCOMPARE(read_bytes(output), accepted_lines(300));
        QVERIFY(command2(form)->isEnabled());
    }

    // Taking the save dialog down syncs Qt's dialog settings to the disk, which may wait long on
    // a busy disk: the closed dialog stays, hidden, until the run has told how it ended.
    void save_dialog_taken_down_after_the_run() {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        write_bytes(list, accepted_lines(300));
        SlowForm form;
        form.show();
        line_edit(form, QStringLiteral("file_name"))->setText(list);
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen finished;
        script.expect_file_dialog(&dialog, output);
        script.expect_message(&finished);
        // No search can give -1, so it tells an action that never ran from a run without a dialog.
        qsizetype during = -1;
        bool shown = true;
        InsideRun inside(form, [&] {
            // findChildren also returns hidden widgets, so the closed dialog is counted while it
            // still exists. Its visibility is checked separately.
            const QList<QFileDialog*> dialogs = form.findChildren<QFileDialog*>();
            during = dialogs.size();
            shown = std::any_of(dialogs.begin(), dialogs.end(), [](const QFileDialog* d) { return d->isVisible(); });
            return true;
        });
        click(command2(form));
        QVERIFY(inside.done());
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(during, 1);
        QVERIFY(!shown);
        // The dialog must be destroyed by the time the click returns. Kept longer, one dialog
        // would be added to the form with each run.
        QVERIFY(form.findChildren<QFileDialog*>().isEmpty());
        QCOMPARE(read_bytes(output), accepted_lines(300));
    }

    void edit_during_the_run_data() {
        // Each row gives the object name of the control to change, which the test uses to find the
        // widget and to choose how to operate it.
        QTest::addColumn<QString>("edit");
        QTest::newRow("domain_kind emptied") << "domain_kind";
        QTest::newRow("include_str retyped") << "include_str";
        QTest::newRow("bit set to 3") << "bit";
        QTest::newRow("digits only picked") << "Option1(2)";
    }

    // Every line of the list passes the start contents, and none passes after the edit; the
    // output must hold exactly the lines read before the event processing that saw the edit.
    void edit_during_the_run() {
        QFETCH(QString, edit);
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        const QByteArray lines = accepted_lines(400);
        write_bytes(list, lines);
        SlowForm form;
        form.show();
        line_edit(form, QStringLiteral("file_name"))->setText(list);
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen finished;
        script.expect_file_dialog(&dialog, output);
        script.expect_message(&finished);
        std::uint64_t edited_at = 0;
        InsideRun inside(form, [&] {
            // Taken before the control is changed, while the form is inside take_turn. It is the
            // number of bytes read up to this turn, and so the length of output that the old
            // settings still govern.
            edited_at = form.turn_bytes_read;
            if (edit == QStringLiteral("bit")) {
                form.findChild<QComboBox*>(QStringLiteral("bit"))->setCurrentIndex(3);
            } else if (edit == QStringLiteral("Option1(2)")) {
                click(form.findChild<QRadioButton*>(edit));
            } else {
                QLineEdit* box = line_edit(form, edit);
                // Selecting all and deleting empties the box through key events, which also raise
                // textEdited; setText would not. domain_kind stays empty, while include_str then
                // gets "zz", which no line of the list contains.
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(box, Qt::Key_Delete);
                if (edit == QStringLiteral("include_str")) QTest::keyClicks(box, QStringLiteral("zz"));
            }
            return true;
        });
        click(command2(form));
        QVERIFY(inside.done());
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(finished.text, QStringLiteral("生成完毕！"));
        // Both bounds are needed: above 0, some lines were written under the old settings, and
        // below 5600, the size of the list, some were left to be refused under the new ones.
        QVERIFY(edited_at > 0 && edited_at < static_cast<std::uint64_t>(lines.size()));
        QCOMPARE(edited_at % 14, 0u);
        // If the edit came at 700 bytes, the output must be the first 50 lines. A longer output
        // means the run kept the old settings, a shorter one that the edit reached lines already
        // read.
        QCOMPARE(read_bytes(output), lines.left(static_cast<qsizetype>(edited_at)));
    }

    void closed_during_the_run() {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        const QByteArray lines = accepted_lines(400);
        write_bytes(list, lines);
        // Created before the window is shown, so that it counts each time the signal is sent.
        // Exactly one is expected at the end.
        QSignalSpy last_window(qApp, &QGuiApplication::lastWindowClosed);
        SlowForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        line_edit(form, QStringLiteral("file_name"))->setText(list);
        ModalScript script;  // no message is expected after the save dialog
        FileDialogSeen dialog;
        script.expect_file_dialog(&dialog, output);
        std::uint64_t closed_at = 0;
        bool closed_at_once = true;
        InsideRun inside(form, [&] {
            closed_at = form.turn_bytes_read;
            // close() returns false when the window refuses the close event. During a run it must
            // do so, because the run is still executing in a call further up the stack.
            closed_at_once = form.close();
            return true;
        });
        // As in the program: the click comes from the application's event loop, which ends
        // when the last window has closed.
        QTimer::singleShot(0, &form, [&form] { click(command2(form)); });
        // Ends the event loop after 60 seconds if the window never goes away. Exit code 2 tells
        // this from the normal end with 0, and the limit lies below the 120 seconds that run_tests
        // sets by default for a test function.
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        stuck.start(60000);
        const int exit_code = QApplication::exec();
        stuck.stop();
        QCOMPARE(exit_code, 0);
        QVERIFY(inside.done());
        // The close waited for the run to stop; then the window went, and with it the program.
        QVERIFY(!closed_at_once);
        QVERIFY(!form.isVisible());
        QCOMPARE(last_window.count(), 1);
        // A message the run showed would have held it up until the script closed the box, so
        // by the time the run has ended the script has seen every dialog there was.
        QTRY_VERIFY(script.finished());
        QVERIFY2(script.problems().isEmpty(), qPrintable(problems_of(script)));
        QVERIFY(closed_at > 0 && closed_at < static_cast<std::uint64_t>(lines.size()));
        // Closing stops the run but keeps what it has written: the lines read up to the turn of
        // the close are all in the file, and nothing after them.
        QCOMPARE(read_bytes(output), lines.left(static_cast<qsizetype>(closed_at)));
        QVERIFY(command2(form)->isEnabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarvolen"));
    }

    // After about a second the caption shows how much of the list was read.
    void progress_in_the_caption() {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        write_bytes(list, accepted_lines(1500));
        SlowForm form;
        // With 1500 lines the run lasts at least 1.5 seconds, long enough to go past the first
        // second and then show percentages for a while.
        form.line_cost = std::chrono::milliseconds(1);
        form.show();
        line_edit(form, QStringLiteral("file_name"))->setText(list);
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen finished;
        script.expect_file_dialog(&dialog, output);
        script.expect_message(&finished);

        QElapsedTimer since_click;
        const QRegularExpression progress(QStringLiteral("^Tarvolen - (\\d+)%$"));
        QStringList wrong;
        // last_percent stays at -1 until a percentage has been seen. From then on the plain
        // caption counts as wrong, so the progress may not vanish during the run.
        int plain = 0, with_progress = 0, last_percent = -1;
        InsideRun inside(form, [&] {
            const QString caption = form.windowTitle();
            const QRegularExpressionMatch match = progress.match(caption);
            if (caption == QStringLiteral("Tarvolen") && last_percent < 0) {
                ++plain;
            } else if (match.hasMatch() && since_click.elapsed() >= 1000) {
                const int percent = match.captured(1).toInt();
                // The caption must already match the figures of the current turn, so it has to be
                // set before the events are processed. The division drops the fraction: after 500
                // lines, 7000 * 100 / 21000 gives 33.
                const auto expected = static_cast<int>(form.turn_bytes_read * 100 / form.turn_bytes_total);
                if (percent != expected || percent < last_percent) {
                    wrong << QStringLiteral("%1 at %2 of %3")
                                 .arg(caption)
                                 .arg(form.turn_bytes_read)
                                 .arg(form.turn_bytes_total);
                }
                last_percent = percent;
                ++with_progress;
            } else {
                wrong << QStringLiteral("%1 after %2 ms").arg(caption).arg(since_click.elapsed());
            }
            // Never reports being done, so the caption is checked on every tick that falls inside
            // a turn, and the test looks at the counters instead of inside.done().
            return false;
        });
        // Started before the click, so the measured time is never shorter than that of the run. A
        // percentage seen below 1000 ms has therefore certainly come too early.
        since_click.start();
        click(command2(form));
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // Without these two counts a run in which no tick came, or which ended within the first
        // second, would pass with nothing checked.
        QVERIFY(plain > 0);
        QVERIFY(with_progress > 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarvolen"));
        QCOMPARE(finished.text, QStringLiteral("生成完毕！"));
    }
};

TARVOLEN_TEST_MAIN(RunTest)
#include "run_test.moc"

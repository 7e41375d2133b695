// SPDX-License-Identifier: MIT
// The window used against a run in progress, with the real widgets and dialogs on the
// offscreen platform: the browse button's dialog opened while the run waits, and the window
// closed in the middle of a long run whose output has already been partly written out.

#include "window/form1.hpp"
#include "window/tests/test_support.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using tarvolen::Form1;
using tarvolen::Turn;
using namespace tarvolen::testing;

namespace {

// The window as the program has it, which also tells the test about each of its turns and can
// act at them: `at_turn` runs before the window processes its events.
class WatchedForm : public Form1 {
public:
    std::function<void(std::uint64_t bytes_read)> at_turn;
    std::uint64_t bytes_read = 0;  // at the latest turn
    std::uint64_t closed_at = 0;   // bytes read at the turn that answered "closing"

protected:
    Turn take_turn(std::uint64_t read, std::uint64_t total) override {
        before_turn(read);
        return after_turn(read, Form1::take_turn(read, total));
    }
    // The turns while the run waits for its chunks or its output process the events too.
    Turn take_waiting_turn(std::uint64_t read, std::uint64_t total) override {
        before_turn(read);
        return after_turn(read, Form1::take_waiting_turn(read, total));
    }

private:
    void before_turn(std::uint64_t read) {
        bytes_read = read;
        if (at_turn) at_turn(read);
    }
    Turn after_turn(std::uint64_t read, Turn turn) {
        if (turn == Turn::closing && closed_at == 0) closed_at = read;
        return turn;
    }
};

// Queues `action` into the window's event queue once `bytes` of the list were read, and
// slows the turns after that until the window has carried it out, so that the run cannot
// end before the window's next processing of its events.
void act_after(WatchedForm& form, std::uint64_t bytes, std::function<void()> action) {
    auto queued = std::make_shared<bool>(false);
    auto done = std::make_shared<bool>(false);
    form.at_turn = [&form, bytes, queued, done, action = std::move(action)](std::uint64_t read) {
        if (*done || read < bytes) return;
        if (!*queued) {
            *queued = true;
            QMetaObject::invokeMethod(
                &form,
                [done, action] {
                    *done = true;
                    action();
                },
                Qt::QueuedConnection);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

// Types the path into a file dialog and presses Return, as a user does.
void choose_file(QWidget* modal, const QString& path) {
    auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) {
        qobject_cast<QFileDialog*>(modal)->reject();
        return;
    }
    name->clear();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
}

// `count` lines that the window's start criteria accept, 20 bytes each.
QByteArray accepted_lines(int count) {
    QByteArray lines;
    lines.reserve(count * 20);
    for (int i = 0; i < count; ++i) lines += "7qarn" + QByteArray::number(1000000 + i) + ".com.cn\n";
    return lines;
}

template <typename T>
T* child(const Form1& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

class WindowFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // The browse button during a run: its dialog is open while the run waits, a new list path
    // goes into the box (or the user is told there is no such file), and the run then goes on
    // with the list it opened.
    void browse_during_the_run_data() {
        QTest::addColumn<bool>("file_exists");
        QTest::newRow("another list chosen") << true;
        QTest::newRow("a path without a file") << false;
    }
    void browse_during_the_run() {
        QFETCH(bool, file_exists);
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString other = folder.filePath(QStringLiteral("other.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        const QByteArray lines = accepted_lines(150000);  // 3 MB: the output is written out on the way
        write_bytes(list, lines);
        if (file_exists) write_bytes(other, "other.com.cn\n");
        const QString chosen = file_exists ? other : folder.filePath(QStringLiteral("missing.txt"));

        WatchedForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        child<QLineEdit>(form, "file_name")->setText(list);
        std::uint64_t read_when_opened = 0, read_when_answered = 0;
        ModalScript script;
        FileDialogSeen save, browse;
        MessageSeen missing, finished;
        script.expect_file_dialog(&save, output);
        script.expect(QStringLiteral("browse dialog"), "QFileDialog", [&](QWidget* modal) {
            read_when_opened = form.bytes_read;
            QTest::qWait(300);  // the user takes a moment; the run must not move meanwhile
            read_when_answered = form.bytes_read;
            choose_file(modal, chosen);
        });
        if (!file_exists) script.expect_message(&missing);
        // Taking a dialog down waits for the disk: the save and browse dialogs, closed during
        // the run, are kept until it has told how it ended.
        qsizetype dialogs_at_the_end = -1;
        script.expect(QStringLiteral("finished message"), "QMessageBox", [&](QWidget* modal) {
            dialogs_at_the_end = form.findChildren<QFileDialog*>().size();
            auto* box = qobject_cast<QMessageBox*>(modal);
            ++finished.count;
            finished.text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        act_after(form, 1500000, [&form] { child<QPushButton>(form, "Command1")->click(); });

        QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton);
        QVERIFY2(script.finished() && script.problems().isEmpty(),
                 qPrintable(script.problems().join(QStringLiteral("; "))));
        QStringList messages;
        if (!file_exists) messages << missing.text;
        messages << finished.text;
        QStringList expected;
        if (!file_exists) expected << QStringLiteral("指定文件不存在！");
        expected << QStringLiteral("生成完毕！");
        QCOMPARE(messages, expected);
        QVERIFY(read_when_opened >= 1500000);
        QCOMPARE(read_when_answered, read_when_opened);
        QCOMPARE(dialogs_at_the_end, 2);
        QVERIFY(form.findChildren<QFileDialog*>().isEmpty());
        // The run read the list it had opened, to its end.
        QVERIFY(read_bytes(output) == lines);
        QVERIFY(read_bytes(list) == lines);
        QCOMPARE(child<QLineEdit>(form, "file_name")->text(), file_exists ? other : list);
        QVERIFY(child<QPushButton>(form, "Command2")->isEnabled());
        form.close();
    }

    // Closing the window during a run, after the first megabytes went to the file: the run
    // stops at its next yield, the output keeps every line up to there, nothing is said, and
    // the program ends.
    void closed_during_the_run() {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        const QByteArray lines = accepted_lines(250000);  // 5 MB
        write_bytes(list, lines);
        WatchedForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        child<QLineEdit>(form, "file_name")->setText(list);
        ModalScript script;  // nothing is expected after the save dialog
        FileDialogSeen save;
        script.expect_file_dialog(&save, output);
        act_after(form, 3000000, [&form] { form.close(); });
        QSignalSpy last_window(qApp, &QGuiApplication::lastWindowClosed);

        // As in the program, the click comes from the application's event loop, which ends
        // when the last window has closed.
        QTimer::singleShot(0, &form,
                           [&form] { QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton); });
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        stuck.start(60000);
        QCOMPARE(QApplication::exec(), 0);
        stuck.stop();

        // A message the run showed would have held it up until the script closed the box, so
        // by now the script has seen every dialog there was.
        QVERIFY2(script.finished() && script.problems().isEmpty(),
                 qPrintable(script.problems().join(QStringLiteral("; "))));
        QCOMPARE(last_window.count(), 1);
        QVERIFY(!form.isVisible());
        QVERIFY(form.closed_at >= 3000000 && form.closed_at < static_cast<std::uint64_t>(lines.size()));
        QCOMPARE(form.closed_at % 20, 0u);
        QVERIFY(read_bytes(output) == lines.left(static_cast<qsizetype>(form.closed_at)));
        QVERIFY(read_bytes(list) == lines);
        QVERIFY(child<QPushButton>(form, "Command2")->isEnabled());
    }
};

TARVOLEN_TEST_MAIN(WindowFaults)
#include "faults_test.moc"

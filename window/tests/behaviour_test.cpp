// SPDX-License-Identifier: MIT
// The form's own event procedures: the two placeholder clearings, browsing for the list file,
// dropping a file on the form, and the link.

#include "window/form1.hpp"
#include "window/tests/test_support.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

using tarvolen::Form1;
using namespace tarvolen::testing;

namespace {

// Drives a real Form1 with synthetic mouse, key and drag events and checks the texts, dialogs,
// messages and opened addresses that follow. Each test is a pair of slots: the one ending in _data
// fills a table, and the other runs once per row with a fresh form. Controls are looked up by
// object name, so the tests depend on the names the form gives them. Where a row leads to a modal
// dialog or message, a ModalScript is told to expect it before the gesture that brings it up.
QLineEdit* line_edit(const Form1& form, const QString& name) { return form.findChild<QLineEdit*>(name); }

// Carries out one step of a user's actions on a text box:
// "click", "right click", "double click", "press and leave" (pressed inside, released outside),
// "tab in" (the focus reaches the box by the Tab key), "type X" (typed where the caret is),
// "retype X" (all selected by the keyboard and typed over).
void act(Form1& form, QLineEdit* box, const QString& step) {
    if (step == QStringLiteral("click")) {
        click(box);
    } else if (step == QStringLiteral("right click")) {
        click(box, Qt::RightButton);
    } else if (step == QStringLiteral("double click")) {
        // As the platform delivers one: press, release, double click, release.
        click(box);
        QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    } else if (step == QStringLiteral("press and leave")) {
        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        // The release still goes to the box, but at a point 20 pixels past its right edge. The box
        // therefore sees a press that ends outside it, which must not count as a click.
        QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() + 20, box->height() / 2));
    } else if (step == QStringLiteral("tab in")) {
        // Focus starts at file_name and moves on by Tab alone, so no mouse event reaches the box.
        // The limit of 20 keeps the loop from running forever if the box is not in the tab chain.
        line_edit(form, QStringLiteral("file_name"))->setFocus();
        for (int i = 0; i < 20 && QApplication::focusWidget() != box; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    } else if (step.startsWith(QStringLiteral("type "))) {
        // Skips the five characters of "type ", so "type 7qarn" types 7qarn. No click comes first,
        // since a click could itself trigger a clearing.
        QTest::keyClicks(box, step.mid(5));
    } else if (step.startsWith(QStringLiteral("retype "))) {
        // Ctrl+A selects the old text without the mouse, so the first typed character replaces it
        // and no click is counted.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, step.mid(7));
    } else {
        // QFAIL records the failure and returns from act only; the caller has to ask whether the
        // test has failed.
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }
}

// Stands in for the desktop's browser: records the addresses it is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name as a string, so it has to stay a slot named open
    // that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

// Qt Test finds the private slots through the meta-object and pairs a test with its table by name
// alone, so renaming a test means renaming its _data slot too.
class BehaviourTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each row, when the form, a local of the test slot, is already destroyed. A
    // top-level widget still listed here has outlived its test, and its name goes into the failure
    // text.
    void cleanup() {
        const QStringList left = top_level_widgets_left();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // Steps are carried out in order on the one box, and expected is its text after the last step.
    // The form starts with 7qarn in include_str and .com.cn in domain_kind, which the rows that
    // clear nothing rely on.
    void placeholder_clearings_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");

        // For include_str the text alone decides: a left click clears it whenever it is exactly
        // 7qarn, however often that happens, and leaves 7qarnx as it is.
        QTest::newRow("include_str: a click clears it") << "include_str" << QStringList{"click"} << "";
        QTest::newRow("include_str: typed back, cleared again")
            << "include_str" << QStringList{"click", "type 7qarn", "click"} << "";
        QTest::newRow("include_str: cleared on every click")
            << "include_str" << QStringList{"click", "type 7qarn", "click", "type 7qarn", "click"} << "";
        QTest::newRow("include_str: other text stays")
            << "include_str" << QStringList{"retype 7qarnx", "click"} << "7qarnx";
        QTest::newRow("include_str: keyboard focus clears nothing")
            << "include_str" << QStringList{"tab in"} << "7qarn";
        QTest::newRow("include_str: a right click clears nothing")
            << "include_str" << QStringList{"right click"} << "7qarn";
        QTest::newRow("include_str: released outside, no click")
            << "include_str" << QStringList{"press and leave"} << "7qarn";

        // For domain_kind the count of clicks matters as well: only the first left click can clear
        // the box, so .com.cn typed back afterwards survives the next click.
        QTest::newRow("domain_kind: the first click clears it") << "domain_kind" << QStringList{"click"} << "";
        QTest::newRow("domain_kind: typed back, it stays")
            << "domain_kind" << QStringList{"click", "type .com.cn", "click"} << ".com.cn";
        QTest::newRow("domain_kind: a double click clears it once")
            << "domain_kind" << QStringList{"double click", "type .com.cn", "click"} << ".com.cn";
        // The first click finds .com and clears nothing, yet it is the one that counted. When
        // .com.cn is back, the second click leaves it there.
        QTest::newRow("domain_kind: a changed text uses up the clearing")
            << "domain_kind" << QStringList{"retype .com", "click", "retype .com.cn", "click"} << ".com.cn";
        QTest::newRow("domain_kind: keyboard focus clears nothing")
            << "domain_kind" << QStringList{"tab in"} << ".com.cn";
        QTest::newRow("domain_kind: keyboard focus uses up nothing")
            << "domain_kind" << QStringList{"tab in", "click"} << "";
        QTest::newRow("domain_kind: a right click uses up nothing")
            << "domain_kind" << QStringList{"right click", "click"} << "";
        QTest::newRow("domain_kind: released outside, no click")
            << "domain_kind" << QStringList{"press and leave", "click"} << "";
    }

    void placeholder_clearings() {
        QFETCH(QString, box);
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        Form1 form;
        QVERIFY(show_active(form));
        if (box == QStringLiteral("domain_kind")) {
            // A click on the other box leaves the counter of this one alone.
            click(line_edit(form, QStringLiteral("include_str")));
        }
        QLineEdit* target = line_edit(form, box);
        for (const QString& step : steps) {
            act(form, target, step);
            // A failure inside act does not leave this function by itself; without this check the
            // remaining steps would run on a box in an unknown state.
            if (QTest::currentTestFailed()) return;
        }
        QCOMPARE(target->text(), expected);
    }

    void browse_data() {
        QTest::addColumn<QString>("answer");  // a name in the temporary folder; empty: cancel
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "" << false << "";
        QTest::newRow("an existing file") << "list.txt" << true << "";
        // The message says that the specified file does not exist. The row expects it together
        // with an unchanged file_name.
        QTest::newRow("a name with no file") << "missing.txt" << false << "指定文件不存在！";
        QTest::newRow("a name with spaces") << "my list.txt" << true << "";
    }

    void browse() {
        QFETCH(QString, answer);
        QFETCH(bool, taken);
        QFETCH(QString, message);
        QTemporaryDir folder;
        write_bytes(folder.filePath(QStringLiteral("list.txt")), "a.com\n");
        write_bytes(folder.filePath(QStringLiteral("my list.txt")), "a.com\n");
        // A cancelled dialog is stood for by a null path, because filePath with an empty name
        // would give the folder itself.
        const QString path = answer.isEmpty() ? QString() : folder.filePath(answer);

        Form1 form;
        form.show();
        auto* file_name = line_edit(form, QStringLiteral("file_name"));
        // A marker text, so that a row in which nothing is taken can tell an untouched box from a
        // cleared one.
        file_name->setText(QStringLiteral("before"));
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen box;
        script.expect_file_dialog(&dialog, path);
        if (!message.isEmpty()) script.expect_message(&box);
        click(form.findChild<QWidget*>(QStringLiteral("Command1")));
        QTRY_VERIFY(script.finished());
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QStringLiteral("; "))));

        QCOMPARE(dialog.count, 1);
        QCOMPARE(dialog.accept_mode, QFileDialog::AcceptOpen);
        // AnyFile lets the dialog return a name that has no file behind it. With ExistingFile the
        // dialog would refuse such a name itself, and the form's own message would never be
        // reached.
        QCOMPARE(dialog.file_mode, QFileDialog::AnyFile);
        QVERIFY(dialog.widget_dialog);
        QCOMPARE(dialog.file_name, QString());
        QCOMPARE(dialog.name_filters, QStringList{QStringLiteral("所有文件 (*)")});
        QCOMPARE(dialog.title, QStringLiteral("打开"));

        QCOMPARE(file_name->text(), taken ? path : QStringLiteral("before"));
        QCOMPARE(box.count, message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(box.text, message);
            QCOMPARE(box.title, QStringLiteral("Tarvolen"));
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
    }

    // Accepted and taken are separate answers. A drag carrying a local file address is accepted
    // without regard to what stands there, so a folder or a vanished file is accepted first and
    // then reported by the message, with file_name unchanged.
    void drop_data() {
        QTest::addColumn<QString>("onto");     // the control under the pointer
        QTest::addColumn<QString>("dropped");  // "file", "missing", "folder" or "web"
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file on file_name") << "file_name"
                                             << "file" << true << true << "";
        QTest::newRow("a file on a label") << "Label1"
                                           << "file" << true << true << "";
        QTest::newRow("a file on the panel") << "Label6"
                                             << "file" << true << true << "";
        QTest::newRow("a file on another box") << "include_str"
                                               << "file" << true << true << "";
        QTest::newRow("a folder on file_name") << "file_name"
                                               << "folder" << true << false << "指定文件不存在！";
        QTest::newRow("a vanished file on the form") << "Label7"
                                                     << "missing" << true << false << "指定文件不存在！";
        // Text boxes take dropped text as text boxes do; the form takes files only.
        QTest::newRow("a web address on the form") << "Label7"
                                                   << "web" << false << false << "";
    }

    void drop() {
        QFETCH(QString, onto);
        QFETCH(QString, dropped);
        QFETCH(bool, accepted);
        QFETCH(bool, taken);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("dropped list.txt"));
        write_bytes(file, "a.com\n");
        QUrl url = QUrl::fromLocalFile(file);
        if (dropped == QStringLiteral("missing"))
            url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.txt")));
        if (dropped == QStringLiteral("folder")) url = QUrl::fromLocalFile(folder.path());
        if (dropped == QStringLiteral("web")) url = QUrl(QStringLiteral("https://example.org/list.txt"));

        Form1 form;
        form.show();
        // The drag events go to the form's native window, which exists only once the form has been
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* file_name = line_edit(form, QStringLiteral("file_name"));
        file_name->setText(QStringLiteral("before"));
        const QString include_before = line_edit(form, QStringLiteral("include_str"))->text();
        ModalScript script;
        MessageSeen box;
        if (!message.isEmpty()) script.expect_message(&box);

        // The drop comes to the window as the desktop delivers it, and Qt finds the control.
        auto* target = form.findChild<QWidget*>(onto);
        // Drag events carry positions relative to the window, so the centre of the control is
        // mapped from its own coordinates to the form's.
        const QPoint at = target->mapTo(&form, target->rect().center());
        QMimeData data;
        // The address is offered as text too, which a text box would insert if it handled the drop
        // itself. The last check of this test looks for that in include_str.
        data.setUrls({url});
        data.setText(url.toString());
        // Enter, move and drop follow the order of a real drag: Qt chooses the receiving widget
        // while the drag enters and moves, and the drop goes to that widget.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.windowHandle(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // A refused drag ends here, so the web row sends no move and no drop.
        if (accepted) {
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.windowHandle(), &move);
            QVERIFY(move.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.windowHandle(), &drop);
            QVERIFY(drop.isAccepted());
        }
        QTRY_VERIFY(script.finished());
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QStringLiteral("; "))));
        // The check runs once the drop has ended; a drop that is refused schedules none.
        QTRY_COMPARE(file_name->text(), taken ? file : QStringLiteral("before"));
        QTRY_COMPARE(box.count, message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) QCOMPARE(box.text, message);
        // The dropped path went nowhere else.
        QCOMPARE(line_edit(form, QStringLiteral("include_str"))->text(), include_before);
    }

    void link_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("opened");
        QTest::newRow("click") << "click" << 1;
        QTest::newRow("right click") << "right click" << 0;
        QTest::newRow("press and leave") << "press and leave" << 0;
    }

    void link() {
        QFETCH(QString, gesture);
        QFETCH(int, opened);
        UrlCatcher catcher;
        // While this handler is registered, https addresses go to the catcher's open slot and no
        // browser starts.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        Form1 form;
        form.show();
        auto* label = form.findChild<QLabel*>(QStringLiteral("Label22"));
        if (gesture == QStringLiteral("click")) {
            click(label);
        } else if (gesture == QStringLiteral("right click")) {
            click(label, Qt::RightButton);
        } else {
            QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
            // The release lies 10 pixels above the label's top edge, so the press does not end as
            // a click.
            QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(label->width() / 2, -10));
        }
        // Unregistered before the comparisons, because a failing QCOMPARE returns at once and
        // would leave the handler pointing at a destroyed catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened.size(), opened);
        if (opened > 0) QCOMPARE(catcher.opened.front(), QUrl(QStringLiteral("https://brenmoth.example")));
        // The caption has to be the very address that was opened. A row that opens nothing has no
        // address to compare, so there the text is compared with itself.
        QCOMPARE(label->text(), catcher.opened.isEmpty() ? label->text() : catcher.opened.front().toString());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);  // nothing is shown
    }
};

// The include after this line brings in the meta-object code, needed because the Q_OBJECT classes
// are defined in a .cpp and not in a header.
TARVOLEN_TEST_MAIN(BehaviourTest)
#include "behaviour_test.moc"

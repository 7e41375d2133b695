// SPDX-License-Identifier: MIT
// The window as a careful classic program: the caption at the moment a run's end is told, where
// the focus is during a run and after it, Enter on a focused button, message boxes as wide as
// their title needs, a list file named on the command line, and how the buttons and the closed
// drop-down list are drawn.

#include "window/application.hpp"
#include "window/form1.hpp"
#include "window/message_box.hpp"
#include "window/tests/slow_form.hpp"
#include "window/tests/test_support.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <functional>
#include <thread>

using tarvolen::Form1;
using tarvolen::Turn;
using namespace tarvolen::testing;

namespace {

template <typename Widget = QWidget>
Widget* control(const QWidget& form, const QString& name) {
    return form.findChild<Widget*>(name);
}

// `count` lines that the start contents of the window accept.
QByteArray accepted_lines(int count) {
    QByteArray lines;
    for (int i = 0; i < count; ++i) lines += "7qarn" + QByteArray::number(i % 10) + ".com.cn\n";
    return lines;
}

QString problems_of(const ModalScript& script) { return script.problems().join(QStringLiteral("; ")); }

// A message box that the script records with the form's caption at the moment it stood open.
struct EndSeen {
    MessageSeen box;
    QString caption;
    QWidget* focus = nullptr;  // the form's own focus while the box stood open
    int width = 0;
};

void expect_end_message(ModalScript& script, const Form1& form, EndSeen* seen) {
    script.expect(QStringLiteral("message box"), "QMessageBox", [&form, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        seen->caption = form.windowTitle();
        seen->focus = form.focusWidget();
        seen->width = box->width();
        ++seen->box.count;
        seen->box.title = box->windowTitle();
        seen->box.text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

// How a run in these tests ends.
enum class RunEnd { finished, save_cancelled, output_is_the_list, write_failed };

// Answers the dialogs of a run for `end`; the question before an existing output is replaced
// is answered yes.
void script_run(ModalScript& script, const Form1& form, RunEnd end, const QString& list, const QString& output,
                FileDialogSeen* dialog, MessageSeen* question, EndSeen* seen) {
    switch (end) {
        case RunEnd::finished: script.expect_file_dialog(dialog, output); break;
        case RunEnd::save_cancelled:
            script.expect(QStringLiteral("save dialog, cancelled"), "QFileDialog",
                          [dialog, &form, seen](QWidget* modal) {
                              ++dialog->count;
                              seen->focus = form.focusWidget();
                              modal->close();
                          });
            return;
        case RunEnd::output_is_the_list:
            script.expect_file_dialog(dialog, list);
            script.expect_message(question, QMessageBox::Yes);
            break;
        case RunEnd::write_failed:
            script.expect_file_dialog(dialog, QStringLiteral("/dev/full"));
            script.expect_message(question, QMessageBox::Yes);
            break;
    }
    expect_end_message(script, form, seen);
}

void add_run_ends() {
    QTest::addColumn<RunEnd>("end");
    QTest::addColumn<QString>("message");
    QTest::newRow("finished") << RunEnd::finished << "生成完毕！";
    QTest::newRow("write failed") << RunEnd::write_failed << "写入输出文件失败：/dev/full\n（磁盘空间不足）";
}

}  // namespace

Q_DECLARE_METATYPE(RunEnd)

class ClassicTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        const QStringList left = top_level_widgets_left();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    void caption_when_the_end_is_told_data() { add_run_ends(); }

    // A run long enough to show its progress: the caption is plain again by the time the
    // message of its end stands on the screen.
    void caption_when_the_end_is_told() {
        QFETCH(RunEnd, end);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        write_bytes(list, accepted_lines(1500));
        SlowForm form;
        form.line_cost = std::chrono::milliseconds(1);
        form.show();
        control<QLineEdit>(form, QStringLiteral("file_name"))->setText(list);
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen question;
        EndSeen seen;
        script_run(script, form, end, list, folder.filePath(QStringLiteral("out.txt")), &dialog, &question, &seen);
        const QRegularExpression progress(QStringLiteral("^Tarvolen - \\d+%$"));
        InsideRun inside(form, [&] { return progress.match(form.windowTitle()).hasMatch(); });
        click(control(form, QStringLiteral("Command2")));
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QVERIFY2(inside.done(), "the run never showed its progress");
        QCOMPARE(seen.box.count, 1);
        QCOMPARE(seen.box.text, message);
        QCOMPARE(seen.caption, QStringLiteral("Tarvolen"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarvolen"));
    }

    void focus_during_and_after_a_run_data() {
        QTest::addColumn<RunEnd>("end");
        QTest::addColumn<bool>("user_moves_focus");  // to include_str, during the run
        QTest::newRow("finished") << RunEnd::finished << false;
        QTest::newRow("save dialog cancelled") << RunEnd::save_cancelled << false;
        QTest::newRow("output is the list, refused") << RunEnd::output_is_the_list << false;
        QTest::newRow("write failed") << RunEnd::write_failed << false;
        QTest::newRow("finished, the user took the focus to include_str") << RunEnd::finished << true;
    }

    // While the run works, the keys that would change a criterion from the focused control
    // change nothing; when it ends the focus is back on Command2, unless the user took it away.
    void focus_during_and_after_a_run() {
        QFETCH(RunEnd, end);
        QFETCH(bool, user_moves_focus);
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        const QString output = folder.filePath(QStringLiteral("out.txt"));
        write_bytes(list, accepted_lines(300));
        SlowForm form;
        QVERIFY(show_active(form));
        control<QLineEdit>(form, QStringLiteral("file_name"))->setText(list);
        auto* bit = control<QComboBox>(form, QStringLiteral("bit"));
        auto* check1 = control<QCheckBox>(form, QStringLiteral("Check1"));
        auto* option0 = control<QRadioButton>(form, QStringLiteral("Option1(0)"));
        auto* command2 = control(form, QStringLiteral("Command2"));
        auto* include_str = control<QLineEdit>(form, QStringLiteral("include_str"));
        ModalScript script;
        FileDialogSeen dialog;
        MessageSeen question;
        EndSeen seen;
        script_run(script, form, end, list, output, &dialog, &question, &seen);

        // The window's focus: where its keys go whenever it is the active window.
        QWidget* focus_in_run = nullptr;
        InsideRun inside(form, [&] {
            focus_in_run = form.focusWidget();
            if (focus_in_run == nullptr) return true;
            for (const int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_PageDown, Qt::Key_5, Qt::Key_Space,
                                  Qt::Key_Right, Qt::Key_Return}) {
                QTest::keyClick(focus_in_run, Qt::Key(key));
            }
            QTest::keyClick(focus_in_run, Qt::Key_Down, Qt::AltModifier);  // opens a focused list
            if (user_moves_focus) include_str->setFocus(Qt::MouseFocusReason);
            return true;
        });
        click(command2);
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        const bool reads = end == RunEnd::finished || end == RunEnd::write_failed;
        QCOMPARE(inside.done(), reads);
        if (reads) {
            QVERIFY(focus_in_run != nullptr);
            QVERIFY2(focus_in_run != bit, "bit had the focus during the run");
            QVERIFY2(!focus_in_run->inherits("QLineEdit") && !focus_in_run->inherits("QAbstractButton"),
                     focus_in_run->metaObject()->className());
            QCOMPARE(bit->currentIndex(), 0);
            QVERIFY(check1->isChecked());
            QVERIFY(option0->isChecked());
            if (end == RunEnd::finished && !user_moves_focus) QCOMPARE(read_bytes(output), accepted_lines(300));
        }
        // While a dialog or message of the run stands open, the window's own focus is off bit.
        QVERIFY(seen.focus != nullptr);
        QVERIFY(seen.focus != bit && seen.focus != command2);
        QWidget* expected = user_moves_focus ? static_cast<QWidget*>(include_str) : command2;
        QCOMPARE(form.focusWidget(), expected);
        form.activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        QVERIFY(command2->isEnabled());
    }

    void enter_on_a_focused_control_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("comes");  // "open dialog", "message" or "" for nothing
        const int none = Qt::NoModifier;
        QTest::newRow("Command1, Return") << "Command1" << int(Qt::Key_Return) << none << false << "open dialog";
        QTest::newRow("Command1, keypad Enter")
            << "Command1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << "open dialog";
        QTest::newRow("Command1, Space") << "Command1" << int(Qt::Key_Space) << none << false << "open dialog";
        QTest::newRow("Command2, Return") << "Command2" << int(Qt::Key_Return) << none << false << "message";
        QTest::newRow("Command2, keypad Enter")
            << "Command2" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << "message";
        QTest::newRow("Command2, Space") << "Command2" << int(Qt::Key_Space) << none << false << "message";
        QTest::newRow("Command2, a held Return repeating") << "Command2" << int(Qt::Key_Return) << none << true << "";
        QTest::newRow("Command2, Ctrl+Return")
            << "Command2" << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << "";
        // The form has no default button: Enter anywhere else does nothing.
        for (const char* box : {"file_name", "pre_del", "last_del", "include_str", "domain_kind"}) {
            QTest::addRow("%s, Return", box) << box << int(Qt::Key_Return) << none << false << "";
        }
        QTest::newRow("Check1, Return") << "Check1" << int(Qt::Key_Return) << none << false << "";
        QTest::newRow("Option1(0), Return") << "Option1(0)" << int(Qt::Key_Return) << none << false << "";
        QTest::newRow("bit, Return") << "bit" << int(Qt::Key_Return) << none << false << "";
        QTest::newRow("Picture1, Return") << "Picture1" << int(Qt::Key_Return) << none << false << "";
    }

    void enter_on_a_focused_control() {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(QString, comes);
        Form1 form;
        QVERIFY(show_active(form));
        QWidget* target = control(form, name);
        QVERIFY(target != nullptr);
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        const QString texts_before = form.findChild<QLineEdit*>(QStringLiteral("include_str"))->text();

        ModalScript script(std::chrono::seconds(10));
        FileDialogSeen dialog;
        MessageSeen box;
        if (comes == QStringLiteral("open dialog")) script.expect_file_dialog(&dialog, QString());
        if (comes == QStringLiteral("message")) script.expect_message(&box);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        if (repeat) {
            QKeyEvent press(QEvent::KeyPress, key, mods, QStringLiteral("\r"), true);
            QApplication::sendEvent(target, &press);
        } else if (key == Qt::Key_Space) {
            QTest::keyClick(target, Qt::Key(key), mods);
        } else {
            QTest::keyPress(target, Qt::Key(key), mods);
            QTest::keyRelease(target, Qt::Key(key), mods);
        }
        // A dialog opened by the key would have been shown, and answered or closed as unexpected,
        // before the key returned; one queued by it comes within the wait.
        QTRY_VERIFY(script.finished());
        QTest::qWait(200);
        QVERIFY2(script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(dialog.count, comes == QStringLiteral("open dialog") ? 1 : 0);
        QCOMPARE(box.count, comes == QStringLiteral("message") ? 1 : 0);
        if (box.count > 0) QCOMPARE(box.text, QStringLiteral("请先选择域名列表文件！"));
        QCOMPARE(dialog.title, dialog.count > 0 ? QStringLiteral("打开") : QString());
        // Nothing else changed.
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("include_str"))->text(), texts_before);
        QCOMPARE(control<QComboBox>(form, QStringLiteral("bit"))->currentIndex(), 0);
        QVERIFY(control<QCheckBox>(form, QStringLiteral("Check1"))->isChecked());
        QVERIFY(control<QRadioButton>(form, QStringLiteral("Option1(0)"))->isChecked());
    }

    void message_box_width_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("finished") << "生成完毕！";
        QTest::newRow("no file") << "指定文件不存在！";
        QTest::newRow("no list named") << "请先选择域名列表文件！";
        QTest::newRow("a long failure") << "写入输出文件失败：/home/user/一个很长的文件夹名称/domains/deleted/"
                                           "2026-12-22/all-deleted-names-of-the-day.txt\n（磁盘空间不足）";
    }

    // The box is at least as wide as a title bar needs to show the whole title beside its icon
    // and buttons, and no narrower than its text.
    void message_box_width() {
        QFETCH(QString, text);
        Form1 form;
        QVERIFY(show_active(form));
        ModalScript script;
        int width = 0;
        int text_width = 0;
        QString title;
        script.expect(QStringLiteral("message box"), "QMessageBox", [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            width = box->width();
            title = box->windowTitle();
            if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                text_width = label->width() >= label->sizeHint().width() ? 0 : label->sizeHint().width();
            }
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        form.show_message(text.toStdU16String());
        QVERIFY2(script.finished() && script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(title, QStringLiteral("Tarvolen"));
        QVERIFY2(width >= tarvolen::title_bar_width(title),
                 qPrintable(QStringLiteral("%1 < %2").arg(width).arg(tarvolen::title_bar_width(title))));
        QVERIFY2(text_width == 0, "the text is cut");

        // What a title bar needs: the title in a bold font at least the application's size,
        // beside an icon and three buttons each at least as wide as a line of that font is high.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        QVERIFY(tarvolen::title_bar_width(title) >= metrics.horizontalAdvance(title) + 4 * metrics.height());
    }

    void command_line_data() {
        QTest::addColumn<QString>("argument");  // "LIST" and "FOLDER" stand for their paths
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QString>("message");
        QTest::newRow("an existing list") << "LIST"
                                          << "LIST"
                                          << "";
        QTest::newRow("a list named from its folder") << "名单 1.txt"
                                                      << "LIST"
                                                      << "";
        QTest::newRow("after --") << "--;LIST"
                                  << "LIST"
                                  << "";
        QTest::newRow("a missing file") << "FOLDER/none.txt"
                                        << ""
                                        << "指定文件不存在！";
        QTest::newRow("a folder") << "FOLDER"
                                  << ""
                                  << "指定文件不存在！";
        QTest::newRow("nothing named") << ""
                                       << ""
                                       << "";
    }

    // `tarvolen LIST`: the list goes into file_name with the browse button's check, and the
    // run still waits for Command2.
    void command_line() {
        QFETCH(QString, argument);
        QFETCH(QString, file_name);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString list = QDir(folder.path()).absoluteFilePath(QStringLiteral("名单 1.txt"));
        write_bytes(list, accepted_lines(3));
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("LIST"), list).replace(QStringLiteral("FOLDER"), folder.path());
        };
        QStringList arguments = {QStringLiteral("tarvolen")};
        if (!argument.isEmpty()) arguments += expand(argument).split(QLatin1Char(';'));
        const QString working = QDir::currentPath();
        QDir::setCurrent(folder.path());
        const QString named = tarvolen::list_file_argument(arguments);
        QDir::setCurrent(working);

        Form1 form;
        QVERIFY(show_active(form));
        ModalScript script;
        EndSeen seen;
        if (!message.isEmpty()) expect_end_message(script, form, &seen);
        if (!named.isEmpty()) form.open_list_file(named);
        QTRY_VERIFY(script.finished());
        QTest::qWait(200);  // a dialog queued by the opening comes within it
        QVERIFY2(script.problems().isEmpty(), qPrintable(problems_of(script)));
        QCOMPARE(control<QLineEdit>(form, QStringLiteral("file_name"))->text(), expand(file_name));
        QCOMPARE(seen.box.count, message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(seen.box.text, message);
            QCOMPARE(seen.box.title, QStringLiteral("Tarvolen"));
            QVERIFY(seen.width >= tarvolen::title_bar_width(seen.box.title));
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("名单 1.txt")});
    }

    void focus_frame_clears_the_caption_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("gap");  // pixels kept between the frame and the ink
        // Its caption's ink takes 11 of the 13 rows inside its bevel: the frame runs right
        // around it.
        QTest::newRow("Command1, 17 pixels high") << "Command1" << 0;
        QTest::newRow("Command2, two lines") << "Command2" << 1;
    }

    // The dotted frame never runs through the caption: none of the pixels that focus changes
    // lies within the box of the caption's ink (the pixels the caption darkens on a bare
    // button), grown by `gap`.
    void focus_frame_clears_the_caption() {
        QFETCH(QString, name);
        QFETCH(int, gap);
        Form1 form;
        QVERIFY(show_active(form));
        auto* button = control<QPushButton>(form, name);
        const QString caption = button->text();
        const auto picture = [&](bool focused, bool with_caption) {
            button->setText(with_caption ? caption : QString());
            if (focused) {
                // As the Tab key brings it, so that the style shows the frame.
                control(form,
                        name == QStringLiteral("Command1") ? QStringLiteral("file_name") : QStringLiteral("Check1"))
                    ->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                [&] { QVERIFY(button->hasFocus()); }();
            } else {
                control(form, QStringLiteral("pre_del"))->setFocus();
            }
            const QImage image = button->grab().toImage();
            button->setText(caption);
            return image;
        };
        const QImage focused = picture(true, true);
        const QImage plain = picture(false, true);
        const QImage bare = picture(false, false);
        QCOMPARE(focused.size(), plain.size());
        QRect ink;
        int inked = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                // What the eye sees as ink: smoothing leaves traces of a grey level or two beside it.
                if (std::abs(qGray(plain.pixel(x, y)) - qGray(bare.pixel(x, y))) < 16) continue;
                ink |= QRect(x, y, 1, 1);
                ++inked;
            }
        }
        const QRect kept_clear = ink.adjusted(-gap, -gap, gap, gap);
        int above = 0, below = 0, left = 0, right = 0;
        QStringList inside;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (focused.pixel(x, y) == plain.pixel(x, y)) continue;
                above += y < ink.top() && x >= ink.left() && x <= ink.right();
                below += y > ink.bottom() && x >= ink.left() && x <= ink.right();
                left += x < ink.left() && y >= ink.top() && y <= ink.bottom();
                right += x > ink.right() && y >= ink.top() && y <= ink.bottom();
                if (kept_clear.contains(x, y)) inside << QStringLiteral("(%1,%2)").arg(x).arg(y);
            }
        }
        QVERIFY2(inked > 20, "no caption was drawn");
        // A dotted line sets every other pixel.
        QVERIFY2(above >= ink.width() / 2 - 1 && below >= ink.width() / 2 - 1, "no frame above and below the caption");
        QVERIFY2(left >= ink.height() / 2 - 1 && right >= ink.height() / 2 - 1, "no frame beside the caption");
        QVERIFY2(inside.isEmpty(), qPrintable(QStringLiteral("ink %1,%2 %3x%4; frame at %5")
                                                  .arg(ink.x())
                                                  .arg(ink.y())
                                                  .arg(ink.width())
                                                  .arg(ink.height())
                                                  .arg(inside.join(QLatin1Char(' ')))));
    }

    void wheel_over_the_closed_list_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("index");  // after one notch down
        QTest::newRow("without the focus") << false << 0;
        QTest::newRow("with the focus") << true << 1;
    }

    // The wheel over bit turns its entries only while bit has the focus.
    void wheel_over_the_closed_list() {
        QFETCH(bool, focused);
        QFETCH(int, index);
        Form1 form;
        QVERIFY(show_active(form));
        auto* bit = control<QComboBox>(form, QStringLiteral("bit"));
        (focused ? bit : control(form, QStringLiteral("Picture1")))->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(bit->hasFocus(), focused);
        const QPointF at = bit->rect().center();
        QWheelEvent notch(at, bit->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bit, &notch);
        QCOMPARE(bit->currentIndex(), index);
    }

    // A classic drop-down list shows its entry on white beside a grey arrow button.
    void closed_list_is_white() {
        Form1 form;
        QVERIFY(show_active(form));
        auto* bit = control<QComboBox>(form, QStringLiteral("bit"));
        const QImage image = bit->grab().toImage();
        QStyleOptionComboBox option;
        option.initFrom(bit);
        option.editable = false;
        option.subControls = QStyle::SC_All;
        const QRect field =
            bit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, bit);
        const QRect arrow = bit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, bit);
        const QColor white = bit->palette().color(QPalette::Base);
        const QColor grey = bit->palette().color(QPalette::Button);
        QVERIFY(white != grey);
        // Right of the entry's text, and the arrow button's face beside its arrow.
        QCOMPARE(image.pixelColor(field.right() - 1, field.center().y()), white);
        QCOMPARE(image.pixelColor(field.right() - 1, field.top() + 1), white);
        QCOMPARE(image.pixelColor(arrow.left() + 3, arrow.top() + 3), grey);
        // The edge stays sunken: dark above, light below.
        QVERIFY(image.pixelColor(bit->width() / 2, 0).lightness() < grey.lightness());
        QVERIFY(image.pixelColor(bit->width() / 2, bit->height() - 1).lightness() >= grey.lightness());
    }
};

TARVOLEN_TEST_MAIN(ClassicTest)
#include "classic_test.moc"

// SPDX-License-Identifier: MIT
// The window's open and save dialogs in the C locale (LANG=C): every text Chinese, sizes and
// dates the Chinese way, types named from the suffix alone, columns wide enough for their
// Chinese headers and contents.

#include "window/file_dialog.hpp"
#include "window/form1.hpp"
#include "window/tests/test_support.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <map>

using tarvolen::Form1;
using namespace tarvolen::testing;

namespace {

// Counts anything outside ASCII, fullwidth punctuation included, so one such character is enough
// for a mixed text: "TXT 文件" passes and "TXT" does not. Empty text gives false, which is why
// callers that tolerate empty texts have to skip them first.
bool has_chinese(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7f; });
}

// Joins what the script recorded into one line, for use as the failure message of a QVERIFY2.
QString problems_of(const ModalScript& script) { return script.problems().join(QStringLiteral("; ")); }

// The files of the folder the dialogs are shown in, and the type each must show. The bytes
// of two of them would make a content sniffer call them a picture and a document.
struct Entry {
    const char* name;
    // The length matters as well as the content, since the size column is compared with it.
    QByteArray bytes;
    // UTF-16, converted with QString::fromUtf16 where it is compared.
    const char16_t* type;
};
// The byte strings with escapes carry an explicit length. Without it, QByteArray would stop at the
// first zero byte, and cn.txt.gz would be written with 3 bytes instead of 4. Adding a row here is
// enough to have it created, awaited and checked, because the loops and the row count in read_rows
// follow the array.
const Entry entries[] = {
    {"list.txt", QByteArray(60, 'a'), u"TXT 文件"},
    {"big.txt", QByteArray(5000, 'b'), u"TXT 文件"},
    {"cn.txt.gz", QByteArray("\x1f\x8b\x08\x00", 4), u"GZ 文件"},
    {"names.zst", QByteArray("\x28\xb5\x2f\xfd", 4), u"ZST 文件"},
    {"noext", QByteArray("abc.com\n"), u"文件"},
    {"picture.txt", QByteArray("\x89PNG\r\n\x1a\n", 8), u"TXT 文件"},
    {"report", QByteArray("%PDF-1.4\n"), u"文件"},
};
// The one subfolder beside the files. It is not in `entries`, so read_rows counts it separately
// and its row is checked on its own.
const char16_t folder_name[] = u"旧列表";

// Filled while the dialog is open and compared only after it has closed, so it holds copies of
// texts and no pointers to widgets.
struct Seen {
    QString title;
    QStringList english;                  // texts without a Chinese character
    std::map<QString, QStringList> rows;  // name: size, type, date
    QStringList narrow;                   // what does not fit its place
    QString question;                     // the question before a file is replaced
    QStringList question_buttons;
    bool loaded = false;
};

// Every text the dialog shows apart from paths and file names.
void collect_texts(QFileDialog& dialog, Seen& seen) {
    // Takes the text by value because it strips the mnemonic marks: "&Open" is judged and reported
    // as "Open". Blank texts are passed over, as many widgets have no tip or accessible name.
    // `what` goes into the report so that a failure tells which widget showed the text.
    const auto look_at = [&seen](const QString& what, QString text) {
        text.remove(QLatin1Char('&'));
        if (!text.trimmed().isEmpty() && !has_chinese(text))
            seen.english << QStringLiteral("%1 \"%2\"").arg(what, text);
    };
    look_at(QStringLiteral("title"), dialog.windowTitle());
    // findChildren searches the whole tree of children, so labels nested inside inner frames are
    // covered too.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) look_at(label->objectName(), label->text());
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        look_at(button->objectName() + QStringLiteral(" text"), button->text());
        look_at(button->objectName() + QStringLiteral(" tip"), button->toolTip());
    }
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
        look_at(widget->objectName() + QStringLiteral(" accessible name"), widget->accessibleName());
        look_at(widget->objectName() + QStringLiteral(" accessible description"), widget->accessibleDescription());
    }
    for (const QAction* action : dialog.findChildren<QAction*>()) {
        look_at(action->objectName() + QStringLiteral(" action"), action->text());
        look_at(action->objectName() + QStringLiteral(" action tip"), action->toolTip());
    }
    // The entries of a closed combo box belong to no label or button, so they are read from the
    // box itself.
    if (const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count(); ++i) look_at(QStringLiteral("file type"), types->itemText(i));
    }
    const auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    // Column headers are painted from the model's data and are not widgets, so the searches above
    // cannot reach them.
    for (int column = 0; column < tree->model()->columnCount(); ++column) {
        look_at(QStringLiteral("column header"), tree->model()->headerData(column, Qt::Horizontal).toString());
    }
}

// The rows of the folder, once the dialog has learnt the type of each.
bool read_rows(const QFileDialog& dialog, Seen& seen) {
    const auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    const QAbstractItemModel* model = tree->model();
    // The model's own top level is not the shown folder; rows have to be asked for under the
    // view's root index.
    const QModelIndex root = tree->rootIndex();
    // Drops what an earlier, incomplete attempt collected.
    seen.rows.clear();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QString type = model->index(row, 2, root).data().toString();
        // An empty type means that this row is not ready yet, so the whole attempt is given up and
        // the next poll reads it again.
        if (type.isEmpty()) return false;
        seen.rows[model->index(row, 0, root).data().toString()] = {model->index(row, 1, root).data().toString(), type,
                                                                   model->index(row, 3, root).data().toString()};
    }
    // The files plus the one subfolder: 7 + 1 = 8. A listing that is still filling up has fewer
    // rows and is refused, even if each row present has its type.
    return seen.rows.size() == std::size(entries) + 1;
}

// Compares the space given with the space wanted, in pixels, and notes each shortfall. It has to
// run after the rows are loaded, because the wanted width of a column depends on its contents.
void measure(const QFileDialog& dialog, Seen& seen) {
    const auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    const QHeaderView* header = tree->header();
    // QTreeView makes sizeHintForColumn protected, while the base class has it public; the call
    // goes through the base pointer.
    const QAbstractItemView* view = tree;
    // Column 0, the name, is left out here: it only has to fit its header, checked further down,
    // since file names can be of any length.
    for (int column = 1; column < header->count(); ++column) {
        // Both header and contents must fit. With a header wanting 80, contents wanting 120 and a
        // section of 100, the report reads "column 1: 100 < 120".
        const int wanted = std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column));
        if (header->sectionSize(column) < wanted) {
            seen.narrow
                << QStringLiteral("column %1: %2 < %3").arg(column).arg(header->sectionSize(column)).arg(wanted);
        }
    }
    // Columns that are each wide enough could still push the last one out of sight, so their sum
    // is held against the visible width.
    if (header->length() > tree->viewport()->width()) {
        seen.narrow
            << QStringLiteral("columns %1 wider than the view %2").arg(header->length()).arg(tree->viewport()->width());
    }
    if (header->sectionSize(0) < header->sectionSizeHint(0)) seen.narrow << QStringLiteral("name column");
    const auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    const QAbstractItemView* places_view = places;
    if (places_view->sizeHintForColumn(0) > places->viewport()->width()) seen.narrow << QStringLiteral("places");
}

// Answers the dialog: shows the folder, reads what it shows, then cancels it. For saving, it
// first names an existing file and declines the question that comes.
void expect_dialog(ModalScript& script, const QString& folder, bool saving, Seen* seen) {
    // The handler runs later, when the dialog stands open, so `folder` is captured by value.
    // `seen` is only a pointer and must outlive the script's work.
    script.expect(QStringLiteral("file dialog"), "QFileDialog", [folder, saving, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        dialog->setDirectory(folder);
        // Keeps the event loop running while it polls, for at most 20 seconds, so that the dialog
        // can go on loading. On a timeout `loaded` stays false and the test reports that.
        seen->loaded = QTest::qWaitFor([&] { return read_rows(*dialog, *seen); }, 20000);
        QTest::qWait(50);  // the columns grow for what the folder shows
        seen->title = dialog->windowTitle();
        collect_texts(*dialog, *seen);
        measure(*dialog, *seen);
        if (saving) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QTest::keyClicks(name, QStringLiteral("list.txt"));
            // Return brings up the replace question, which the second expectation below answers
            // with No.
            QTest::keyClick(name, Qt::Key_Return);
        }
        // Needed when saving too: a declined question leaves the save dialog open.
        dialog->reject();
    });
    if (saving) {
        // Registered after the file dialog because the question comes second, while the handler
        // above is still at its Return key.
        script.expect(QStringLiteral("replace question"), "QMessageBox", [seen](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            seen->question = box->text();
            // The captions are copied before the click, which closes the box.
            for (const QAbstractButton* button : box->buttons()) seen->question_buttons << button->text();
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
    }
}

}  // namespace

// Runs the real form's open and save dialogs against a prepared folder, then checks the type names
// directly, without any dialog.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // What this test is about: a system locale that is not Chinese.
        QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
    }

    void cleanup() {
        const QStringList left = top_level_widgets_left();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    void dialog_in_the_c_locale_data() {
        QTest::addColumn<bool>("saving");
        QTest::newRow("open dialog of Command1") << false;
        QTest::newRow("save dialog of a run") << true;
    }

    void dialog_in_the_c_locale() {
        QFETCH(bool, saving);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QString::fromUtf16(folder_name)));
        // All files exist before the dialog opens, so the listing it loads is already final.
        for (const Entry& entry : entries) write_bytes(folder.filePath(QString::fromLatin1(entry.name)), entry.bytes);
        const QString list = folder.filePath(QStringLiteral("list.txt"));

        Form1 form;
        QVERIFY(show_active(form));
        ModalScript script;
        Seen seen;
        expect_dialog(script, folder.path(), saving, &seen);
        // Command2 asks where to save only when a list is named; with an empty file_name it shows
        // a message instead.
        if (saving) form.findChild<QLineEdit*>(QStringLiteral("file_name"))->setText(list);
        click(form.findChild<QWidget*>(saving ? QStringLiteral("Command2") : QStringLiteral("Command1")));
        QTRY_VERIFY(script.finished());
        QVERIFY2(script.problems().isEmpty(), qPrintable(problems_of(script)));
        // Checked before the contents, since incomplete rows would make the comparisons below fail
        // with misleading messages.
        QVERIFY2(seen.loaded, "the folder's rows never all showed their types");

        QCOMPARE(seen.title, saving ? QStringLiteral("另存为") : QStringLiteral("打开"));
        QVERIFY2(seen.english.isEmpty(), qPrintable(seen.english.join(QStringLiteral("; "))));
        QVERIFY2(seen.narrow.isEmpty(), qPrintable(seen.narrow.join(QStringLiteral("; "))));

        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const auto date_of = [&](const QString& name) {
            return chinese.toString(QFileInfo(folder.filePath(name)).lastModified(), QLocale::ShortFormat);
        };
        const QString folder_row = QString::fromUtf16(folder_name);
        // A folder shows no size, hence the empty first text.
        QCOMPARE(seen.rows[folder_row], (QStringList{QString(), QStringLiteral("文件夹"), date_of(folder_row)}));
        for (const Entry& entry : entries) {
            const QString name = QString::fromLatin1(entry.name);
            const QStringList row = seen.rows[name];
            QCOMPARE(row.size(), 3);
            QCOMPARE(row[0], chinese.formattedDataSize(entry.bytes.size()));
            QCOMPARE(row[1], QString::fromUtf16(entry.type));
            QCOMPARE(row[2], date_of(name));
            // Shows that the date format really tells the locales apart; if both wrote the date
            // alike, the comparison above would prove nothing.
            QVERIFY(row[2] !=
                    QLocale::system().toString(QFileInfo(folder.filePath(name)).lastModified(), QLocale::ShortFormat));
        }
        // A fixed text beside the computed ones: the loop takes its expected sizes from QLocale,
        // and this pins one of them to the exact wording for 60 bytes.
        QCOMPARE(seen.rows[QStringLiteral("list.txt")][0], QStringLiteral("60 字节"));

        if (saving) {
            // The question has to name the file at stake as well as being Chinese.
            QVERIFY2(seen.question.contains(QStringLiteral("list.txt")) && has_chinese(seen.question),
                     qPrintable(seen.question));
            QCOMPARE(seen.question_buttons.size(), 2);
            for (const QString& caption : seen.question_buttons) QVERIFY2(has_chinese(caption), qPrintable(caption));
        }
    }

    // Names from what the file system says and the suffix: a folder, a file without suffix,
    // a suffix in any case, a name with several dots, a dot file, and what no file is.
    void type_names_data() {
        QTest::addColumn<QString>("make");  // "folder", "file" or "link to nothing"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("folder") << "folder"
                                << "lists"
                                << "文件夹";
        QTest::newRow("folder with a suffix") << "folder"
                                              << "lists.txt"
                                              << "文件夹";
        QTest::newRow("no suffix") << "file"
                                   << "README"
                                   << "文件";
        QTest::newRow("lower-case suffix") << "file"
                                           << "a.txt"
                                           << "TXT 文件";
        QTest::newRow("upper-case suffix") << "file"
                                           << "A.TXT"
                                           << "TXT 文件";
        // Only what follows the last dot counts, so the result is XZ and not TXT.
        QTest::newRow("several dots") << "file"
                                      << "com.cn.2026-12-22.txt.xz"
                                      << "XZ 文件";
        QTest::newRow("Chinese suffix") << "file"
                                        << "名单.列表"
                                        << "列表 文件";
        QTest::newRow("a link to nothing") << "link to nothing"
                                           << "gone.txt"
                                           << "快捷方式";
    }

    void type_names() {
        QFETCH(QString, make);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        if (make == QStringLiteral("folder")) QVERIFY(QDir(folder.path()).mkdir(name));
        // Each file gets the same picture signature, whatever its name, so a type taken from the
        // contents would differ from the expected one.
        if (make == QStringLiteral("file")) write_bytes(path, "\x89PNG\r\n\x1a\n");
        // The target "x" is never created, so the link exists but leads nowhere.
        if (make == QStringLiteral("link to nothing")) QVERIFY(QFile::link(folder.filePath(QStringLiteral("x")), path));
        QCOMPARE(tarvolen::file_type_name(QFileInfo(path)), type);
        // The root is independent of the row's data and is simply checked again with each row.
        QCOMPARE(tarvolen::file_type_name(QFileInfo(QStringLiteral("/"))), QStringLiteral("驱动器"));
    }
};

// The environment is set before run_tests starts, ahead of any question to Qt about the system
// locale. LC_ALL overrides LANG and the other LC_ variables, and LANGUAGE is removed because it
// can name preferred languages of its own.
int main(int argc, char* argv[]) {
    // The dialogs must be Chinese whatever the system's locale; the test makes sure it is not.
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    qunsetenv("LANGUAGE");
    DialogsTest tests;
    return run_tests(tests, argc, argv);
}

#include "dialogs_test.moc"

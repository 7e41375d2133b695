// SPDX-License-Identifier: MIT
// The form as it opens: every control at its place with its start contents, the window's own
// properties, the tab order, the fonts and colours, and the link's pointer.

#include "window/classic_button.hpp"
#include "window/form1.hpp"
#include "window/tests/test_support.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

using tarvolen::Form1;
using namespace tarvolen::testing;

namespace {

// The text a control shows: a caption, a box's text, or a list's entries joined by "|".
QString contents_of(const QWidget* control) {
    // A combo box has no "text" property, so its entries are read one by one before the general
    // path. The start choices of "bit" thus come out as "不限|1|2|...|20", with order and count both
    // compared.
    if (const auto* list = qobject_cast<const QComboBox*>(control)) {
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
        return entries.join(QLatin1Char('|'));
    }
    // Labels, buttons and line edits all publish a "text" property. A plain frame does not: the
    // invalid QVariant turns into an empty string, which is what the Picture1 row expects.
    return control->property("text").toString();
}

// Twips to pixels, rounded to the nearest pixel.
int px(int twips) { return (twips * 2 + 15) / 30; }

// The search is recursive, so controls inside Picture1 are found as well as those directly on the
// form. The result is null for an unknown name; start_contents() checks for that, while the other
// tests use the pointer at once.
QWidget* control(const Form1& form, const QString& name) { return form.findChild<QWidget*>(name); }

// The names in the order Tab reaches them from file_name, which holds the focus at the start. The
// start itself comes last because tab_order() notes the focus after each key press, so the list
// closes the circle. The option buttons take one place, filled by the one selected at the start.
const QStringList tab_cycle = {"Command1",    "pre_del", "last_del", "Picture1", "include_str", "Option1(0)",
                               "domain_kind", "Check1",  "Command2", "bit",      "file_name"};

}  // namespace

// Qt Test runs each private slot as a test and calls it once per row when a slot of the same name
// ending in _data exists. Each test builds its own form, so nothing typed, checked or focused in
// one reaches the next.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and after each data row. The form is a local of the test and
    // is gone by then, even when a failed check returned early, so a widget listed here has
    // outlived its test.
    void cleanup() {
        const QStringList left = top_level_widgets_left();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // A row's name is also the object name that start_contents() looks up, so renaming a row
    // changes which control is tested. Positions are relative to the named parent: Label3 at 120,
    // 180 is measured from the corner of Picture1, not of the form.
    void start_contents_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<int>("checked");  // -1: not a check box or an option button

        const QString entries = QStringLiteral("不限|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20");
        auto row = [](const char* name, const char* kind, const char* parent, QRect twips, const QString& contents,
                      int checked = -1) {
            // The values must be streamed in the order and with the types of the addColumn() calls
            // above, since Qt Test matches them by position.
            QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << twips << contents
                                << checked;
        };
        row("Command1", "QPushButton", "Form1", {120, 120, 1215, 260}, "列表文件...");
        row("file_name", "QLineEdit", "Form1", {1440, 120, 3135, 270}, "");
        row("Label1", "QLabel", "Form1", {120, 525, 855, 375}, "前删除：");
        row("pre_del", "QLineEdit", "Form1", {840, 480, 1335, 270}, "");
        row("Label2", "QLabel", "Form1", {2520, 525, 855, 375}, "后删除：");
        row("last_del", "QLineEdit", "Form1", {3240, 480, 1335, 270}, "");
        row("Picture1", "QFrame", "Form1", {120, 840, 4455, 1815}, "");
        row("Label3", "QLabel", "Picture1", {120, 180, 975, 255}, "包含字符：");
        row("include_str", "QLineEdit", "Picture1", {1080, 120, 2295, 270}, "7qarn");
        row("Command2", "QPushButton", "Picture1", {3480, 120, 855, 735}, "开 始  生 成");
        row("Label5", "QLabel", "Picture1", {120, 600, 975, 255}, "域名种类：");
        row("domain_kind", "QLineEdit", "Picture1", {1080, 560, 2295, 270}, ".com.cn");
        row("Label6", "QLabel", "Picture1", {120, 1020, 2295, 255}, "域名位数： 　　　　　位");
        row("bit", "QComboBox", "Picture1", {1080, 960, 855, 300}, entries);
        row("Check1", "QCheckBox", "Picture1", {2520, 920, 1215, 375}, "包含小于", 1);
        row("Label8", "QLabel", "Picture1", {120, 1460, 975, 255}, "域名样式：");
        row("Option1(0)", "QRadioButton", "Picture1", {1200, 1380, 735, 375}, "不限", 1);
        row("Option1(2)", "QRadioButton", "Picture1", {2040, 1380, 975, 375}, "纯数字", 0);
        row("Option1(3)", "QRadioButton", "Picture1", {3120, 1380, 975, 375}, "纯字母", 0);
        row("Label7", "QLabel", "Form1", {240, 2760, 2175, 255}, "Brenmoth在线下载：");
        row("Label22", "QLabel", "Form1", {2400, 2760, 2175, 195}, "https://brenmoth.example");
    }

    // Checks one control per row against a form that has just opened. The form has to be shown
    // first, because isVisible() is false for a child while its window is hidden.
    void start_contents() {
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        QFETCH(QString, contents);
        QFETCH(int, checked);
        Form1 form;
        form.show();
        QWidget* widget = control(form, QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(widget != nullptr);
        // inherits() also accepts classes derived from the named one, so a specialised button
        // still passes as a QPushButton. On failure the actual class is printed.
        QVERIFY2(widget->inherits(kind.toLatin1()), widget->metaObject()->className());
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // Position and size are converted separately, not the right and bottom edges. For
        // Command1, {120, 120, 1215, 260} becomes 8, 8, 81, 17.
        QCOMPARE(widget->geometry(), QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));
        QCOMPARE(contents_of(widget), contents);
        QVERIFY(widget->isEnabled());
        QVERIFY(widget->isVisible());
        if (checked >= 0) QCOMPARE(qobject_cast<QAbstractButton*>(widget)->isChecked(), checked == 1);
        // No caption carries an access key.
        QVERIFY(!contents.contains(QLatin1Char('&')));
    }

    // Looks at the window as a whole: title, size, frame buttons, style and icon, then the
    // properties its buttons and boxes share, and last what a resize does to the controls.
    void window() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarvolen"));
        // The size without the frame. The controls just fit: Picture1 ends at 8 + 297 = 305
        // across, and Label7 at 184 + 17 = 201 down.
        QCOMPARE(form.size(), QSize(312, 202));
        QVERIFY(!form.isMaximized() && !form.isMinimized());
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(form.minimumSize() != form.maximumSize());  // sizable
        QCOMPARE(QApplication::style()->name(), QStringLiteral("windows"));

        const QPixmap icon = form.windowIcon().pixmap(32, 32);
        QVERIFY(!icon.isNull());
        const QImage image = icon.toImage();
        // A pixmap can be non-null and still fully transparent, so the pixels with some opacity
        // are counted. The threshold only shows that something is drawn, not what.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
        QVERIFY2(opaque > 100, "the icon draws nothing");

        // Neither button answers Enter or Esc of its own.
        for (const QPushButton* button : form.findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        for (const QLineEdit* box : form.findChildren<QLineEdit*>()) {
            QVERIFY(!box->isReadOnly());
            // The shift binds tighter than the comparison, so the limit is compared with 2^30. A
            // QLineEdit left alone stops at 32767 characters.
            QVERIFY2(box->maxLength() >= 1 << 30, qPrintable(box->objectName()));
        }
        const auto* bit = form.findChild<QComboBox*>(QStringLiteral("bit"));
        QVERIFY(!bit->isEditable());
        QCOMPARE(bit->currentIndex(), 0);

        // The controls keep their places when the window grows.
        const QRect before = control(form, QStringLiteral("last_del"))->geometry();
        form.resize(600, 400);
        // The window system may apply a new size later, so the check is retried while events are
        // processed. Comparing positions before the resize has arrived would prove nothing.
        QTRY_COMPARE(form.size(), QSize(600, 400));
        QCOMPARE(control(form, QStringLiteral("last_del"))->geometry(), before);
    }

    // 40000 characters is chosen to exceed QLineEdit's default limit of 32767, beyond which
    // setText() would cut the text silently. This shows in use what window() checks on the
    // property.
    void long_text_is_kept_whole() {
        Form1 form;
        const QString long_text(40000, QLatin1Char('x'));
        for (QLineEdit* box : form.findChildren<QLineEdit*>()) {
            box->setText(long_text);
            QCOMPARE(box->text().size(), long_text.size());
        }
    }

    void tab_order() {
        Form1 form;
        QVERIFY(show_active(form));
        QCOMPARE(QApplication::focusWidget(), control(form, QStringLiteral("file_name")));
        QStringList visited;
        for (int i = 0; i < tab_cycle.size(); ++i) {
            // The key goes to whichever widget has the focus now, so each press continues from
            // where the last one landed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, tab_cycle);
        // Focus moved by the keyboard cleared no placeholder.
        QCOMPARE(contents_of(control(form, QStringLiteral("include_str"))), QStringLiteral("7qarn"));
        QCOMPARE(contents_of(control(form, QStringLiteral("domain_kind"))), QStringLiteral(".com.cn"));
    }

    void option_group_is_entered_at_its_selection_data() {
        QTest::addColumn<QString>("selected");
        QTest::newRow("Option1(0)") << QStringLiteral("Option1(0)");
        QTest::newRow("Option1(2)") << QStringLiteral("Option1(2)");
        QTest::newRow("Option1(3)") << QStringLiteral("Option1(3)");
    }

    // The option group counts as a single tab stop, entered at the checked button from either
    // side. With Option1(2) selected, the focus goes include_str, Option1(2), domain_kind, and
    // back through Option1(2) to include_str.
    void option_group_is_entered_at_its_selection() {
        QFETCH(QString, selected);
        Form1 form;
        QVERIFY(show_active(form));
        // Checked before the focus is moved, because the checked button decides where Tab enters
        // the group.
        qobject_cast<QRadioButton*>(control(form, selected))->setChecked(true);
        control(form, QStringLiteral("include_str"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), selected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("domain_kind"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), selected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("include_str"));
    }

    void fonts() {
        Form1 form;
        const QFont font = form.font();
        // families() gives the names asked for, not the font the system found, so this passes on a
        // machine without that font. value(0) yields an empty string if the list is empty, where
        // indexing would be invalid.
        QCOMPARE(font.families().value(0), QStringLiteral("宋体"));
        QCOMPARE(font.pointSize(), 9);
        // Whatever font stands in, it has the Chinese characters of the captions.
        QVERIFY2(QFontMetrics(font).inFontUcs4(U'删'), qPrintable(QFontInfo(font).family()));

        const auto* link = form.findChild<QLabel*>(QStringLiteral("Label22"));
        QCOMPARE(link->font().families().value(0), QStringLiteral("宋体"));
        QCOMPARE(link->font().pointSize(), 9);
        QVERIFY(link->font().underline());
        // A widget's font is handed down to its children, so an underline set too high up would
        // spread. Each other control is checked for that.
        for (const QWidget* other : form.findChildren<QWidget*>()) {
            if (other != link) QVERIFY2(!other->font().underline(), qPrintable(other->objectName()));
        }
    }

    // As in start_contents_data(), the row name is the object name. The number is how many lines
    // the caption should take.
    void captions_fit_data() {
        QTest::addColumn<int>("lines");
        for (const char* name : {"Command1", "Label1", "Label2", "Label3", "Label5", "Label6", "Check1", "Label8",
                                 "Option1(0)", "Option1(2)", "Option1(3)", "Label7", "Label22"}) {
            QTest::newRow(name) << 1;
        }
        // Wider than its button, the caption wraps at its spaces.
        QTest::newRow("Command2") << 2;
    }

    // Measures the captions with the font really in use, so a substitute with wider or taller
    // characters fails here. Labels are worked out from their baseline and return early; buttons,
    // the check box and the option buttons use the area the style grants their contents.
    void captions_fit() {
        QFETCH(int, lines);
        Form1 form;
        form.show();
        QWidget* widget = control(form, QString::fromLatin1(QTest::currentDataTag()));
        const QString caption = contents_of(widget);
        const QFontMetrics metrics(widget->font());
        // The rectangle is relative to the baseline: its top is negative for ink above the line.
        // Adding the baseline turns it into a position inside the widget.
        const QRect ink = metrics.tightBoundingRect(caption);
        if (qobject_cast<QLabel*>(widget)) {
            // A label writes one line from the top of its contents, or sets it on the bottom when
            // the line is higher than the label: the whole line must show.
            const QRect room = widget->contentsRect();
            const bool bottom = (qobject_cast<QLabel*>(widget)->alignment() & Qt::AlignBottom) != 0;
            // QRect::bottom() is the last row inside, so 1 is added to get the edge. Label22 is 13
            // pixels high: without margins bottom() is 12, the edge 13, and the baseline lies one
            // descent above that.
            const int baseline = bottom ? room.bottom() + 1 - metrics.descent() : room.top() + metrics.ascent();
            QVERIFY2(
                metrics.horizontalAdvance(caption) <= room.width(),
                qPrintable(QStringLiteral("%1 wide in %2").arg(metrics.horizontalAdvance(caption)).arg(room.width())));
            QVERIFY2(baseline + ink.top() >= 0, "the tops of the characters are cut");
            QVERIFY2(baseline + metrics.descent() <= widget->height(), "the descenders are cut");
            if (widget->font().underline()) {
                QVERIFY(baseline + metrics.underlinePos() + metrics.lineWidth() <= widget->height());
            }
            QCOMPARE(lines, 1);
            return;
        }
        // Buttons, the check box and the option buttons centre their caption in their contents.
        QStyleOptionButton option;
        // Copies the widget's rectangle, state and font metrics into the option. The style
        // computes the contents area from that rectangle, so without this call it would have
        // nothing to work on.
        option.initFrom(widget);
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(widget)) contents = QStyle::SE_CheckBoxContents;
        if (qobject_cast<QRadioButton*>(widget)) contents = QStyle::SE_RadioButtonContents;
        const QRect room = widget->style()->subElementRect(contents, &option, widget);
        const QStringList set = tarvolen::ClassicButton::caption_lines(caption, metrics, room.width());
        // A push button may wrap, so its first line is measured here and each of its lines further
        // down. The check box and option buttons must fit their whole caption on one line.
        const int widest = metrics.horizontalAdvance(qobject_cast<QPushButton*>(widget) ? set.value(0) : caption);
        QVERIFY2(widest <= room.width(), qPrintable(QStringLiteral("%1 wide in %2").arg(widest).arg(room.width())));
        // Full line spacing applies only between lines; the ink height is added once. Two lines
        // with a spacing of 12 and ink 11 high need 12 + 11 = 23 pixels.
        const int high = static_cast<int>(set.size() - 1) * metrics.lineSpacing() + ink.height();
        QVERIFY2(high <= room.height(), qPrintable(QStringLiteral("%1 high in %2").arg(high).arg(room.height())));
        if (qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(set.size(), lines);
            for (const QString& line : set) QVERIFY(metrics.horizontalAdvance(line) <= room.width());
        }
    }

    // Widths are given relative to the caption where possible, since its width in pixels depends
    // on the font. The main caption has a double space in the middle and single ones around it,
    // which shows which gap is chosen for the break.
    void caption_lines_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("room");  // 0: the width of the trimmed caption; -1: a pixel less; else pixels
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fits") << "开 始  生 成" << 0 << QStringList{"开 始  生 成"};
        QTest::newRow("breaks at the middle, not the last space")
            << "开 始  生 成" << -1 << QStringList{"开 始", "生 成"};
        QTest::newRow("one word a line when nothing else fits")
            << "开 始  生 成" << 1 << QStringList{"开", "始", "生", "成"};
        // With no space to break at, the caption comes back whole although it is wider than the 5
        // pixels offered, so a caller can receive a line that does not fit.
        QTest::newRow("a single word never breaks") << "列表文件..." << 5 << QStringList{"列表文件..."};
        QTest::newRow("spaces at the ends dropped on a break") << " ab  cd " << -1 << QStringList{"ab", "cd"};
    }

    void caption_lines() {
        QFETCH(QString, caption);
        QFETCH(int, room);
        QFETCH(QStringList, expected);
        Form1 form;
        const QFontMetrics metrics(form.font());
        // For a trimmed caption 40 pixels wide, 0 gives 40, -1 gives 39 and 5 stays 5. Trimming
        // leaves the outer spaces of " ab  cd " out of the width, so one pixel less is enough to
        // force the break.
        const int width = room <= 0 ? metrics.horizontalAdvance(caption.trimmed()) + room : room;
        QCOMPARE(tarvolen::ClassicButton::caption_lines(caption, metrics, width), expected);
    }

    // Right and Down go through the group as 0, 3, 2 and back to 0; Left and Up go the other way.
    // This is not the order on screen, where the buttons stand as 0, 2, 3 from left to right. The
    // names "wraps" refer to that on-screen order.
    void arrows_move_through_the_option_group_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("0 right") << "Option1(0)" << int(Qt::Key_Right) << "Option1(3)";
        QTest::newRow("0 down") << "Option1(0)" << int(Qt::Key_Down) << "Option1(3)";
        QTest::newRow("0 left") << "Option1(0)" << int(Qt::Key_Left) << "Option1(2)";
        QTest::newRow("2 right") << "Option1(2)" << int(Qt::Key_Right) << "Option1(0)";
        QTest::newRow("2 up wraps") << "Option1(2)" << int(Qt::Key_Up) << "Option1(3)";
        QTest::newRow("3 right wraps") << "Option1(3)" << int(Qt::Key_Right) << "Option1(2)";
    }

    void arrows_move_through_the_option_group() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        Form1 form;
        QVERIFY(show_active(form));
        auto* start = qobject_cast<QRadioButton*>(control(form, from));
        // The start button is both checked and focused, so that the key press begins from a
        // consistent group and the later check that it lost its mark means something.
        start->setChecked(true);
        start->setFocus();
        QTest::keyClick(start, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QVERIFY(qobject_cast<QRadioButton*>(control(form, to))->isChecked());
        QVERIFY(!start->isChecked());
    }

    // Samples pixels of a rendered form for the two backgrounds and reads palettes for the rest,
    // which also shows that the panel's colour is not passed on to what it contains.
    void colours() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage shot = form.grab().toImage();
        const QColor active_border(180, 180, 180);
        QWidget* picture = control(form, QStringLiteral("Picture1"));
        QWidget* start = control(form, QStringLiteral("Command2"));
        // Picture1 sits at 8, 56, so this reads the form's pixel 13, 61. The controls in the panel
        // begin 8 pixels in, which leaves this point on bare background.
        QCOMPARE(shot.pixelColor(picture->mapTo(&form, QPoint(5, 5))), active_border);
        // Near the left edge at half height, inside the border but clear of the centred caption.
        // In the form this is x 8 + 232 + 4 = 244 and y 56 + 8 + 24 = 88.
        QCOMPARE(shot.pixelColor(start->mapTo(&form, QPoint(4, start->height() / 2))), active_border);
        QCOMPARE(picture->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
        // The controls inside the panel keep the default colours.
        QCOMPARE(control(form, QStringLiteral("Check1"))->palette(), QApplication::palette());

        QWidget* link = control(form, QStringLiteral("Label22"));
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        const QImage link_shot = link->grab().toImage();
        int blue = 0;
        for (int y = 0; y < link_shot.height(); ++y) {
            // Only exact matches count, each adding 1, so pixels blended by smoothing are left
            // out. The palette check above shows the colour is set; this one shows it reaches the
            // drawing.
            for (int x = 0; x < link_shot.width(); ++x) blue += link_shot.pixelColor(x, y) == QColor(0, 0, 255);
        }
        QVERIFY2(blue > 100, "the link is not drawn in blue");
    }

    void link_pointer() {
        Form1 form;
        const QCursor cursor = control(form, QStringLiteral("Label22"))->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        // The hot spot is the pixel that does the pointing, so it has to coincide with the
        // fingertip tested below.
        QCOMPARE(cursor.hotSpot(), QPoint(6, 0));
        const QImage bits = cursor.bitmap().toImage();
        const QImage mask = cursor.mask().toImage();
        QCOMPARE(bits.size(), QSize(32, 32));
        QCOMPARE(mask.size(), QSize(32, 32));
        // Black and opaque at the fingertip, transparent in the corner beside it.
        QCOMPARE(bits.pixelColor(6, 0), QColor(Qt::black));
        // In a cursor mask a set bit, seen here as black, is drawn, and a clear bit, seen as
        // white, lets the screen show through. The fingertip needs both bits set to appear black.
        QCOMPARE(mask.pixelColor(6, 0), QColor(Qt::black));
        QCOMPARE(mask.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(mask.pixelColor(31, 31), QColor(Qt::white));
        // Only this label has a pointer of its own.
        QCOMPARE(control(form, QStringLiteral("Label7"))->cursor().shape(), Qt::ArrowCursor);
    }
};

// The class is defined in a .cpp file, so the meta-object code for its Q_OBJECT comes from the
// .moc included after this line. Without that include the test would not link.
TARVOLEN_TEST_MAIN(LayoutTest)
#include "layout_test.moc"

// SPDX-License-Identifier: MIT
#include "window/form1.hpp"

#include "files/paths.hpp"
#include "output/ending_signals.hpp"
#include "run/run_generation.hpp"
#include "window/application.hpp"
#include "window/classic_button.hpp"
#include "window/drop_down_list.hpp"
#include "window/file_dialog.hpp"
#include "window/link_cursor.hpp"
#include "window/message_box.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>

namespace tarvolen {
namespace {

// The form is laid out in twips; 15 twips make a pixel at 96 dpi, and Qt scales the pixels
// on denser screens.
constexpr int px(int twips) { return (twips + 7) / 15; }
QRect twips(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

constexpr QColor active_border_colour() { return QColor(180, 180, 180); }

constexpr std::array<TextBox, 5> all_text_boxes = {TextBox::file_name, TextBox::pre_del, TextBox::last_del,
                                                   TextBox::include_str, TextBox::domain_kind};

// How often a run lets the window process its events, and how often the clock is read to
// find out: reading it every line would cost as much as the line, reading it about every 50 µs
// costs nothing measurable and keeps the gap near the interval when the lines turn slower.
constexpr std::chrono::nanoseconds event_interval = std::chrono::milliseconds(5);
constexpr std::chrono::nanoseconds check_interval = std::chrono::microseconds(50);
constexpr std::chrono::nanoseconds progress_delay = std::chrono::seconds(1);

QString to_qstring(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// The picture box: a sunken panel in the active-border colour. It paints its own background,
// so that the controls inside keep their default colours.
class PictureBox : public QFrame {
public:
    explicit PictureBox(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), active_border_colour());
        painter.end();
        QFrame::paintEvent(event);
    }
};

template <typename Control>
Control* place(Control* control, const char* name, QRect geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* control = place(new QLabel(caption, parent), name, geometry);
    // A classic label writes its caption from its top left corner.
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control->setTextFormat(Qt::PlainText);
    return control;
}

QLineEdit* text_box(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* control = place(new QLineEdit(text, parent), name, geometry);
    control->setMaxLength(std::numeric_limits<int>::max());
    return control;
}

// A label lower than its font's line (the link, sized for SimSun's short lines) sets its text on
// its bottom edge instead of its top, so that the descenders and the underline stay inside.
void keep_line_inside(QLabel* label) {
    const QFontMetrics metrics(label->font());
    if (metrics.ascent() + metrics.descent() > label->height()) label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}

bool is_left_click(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* widget = static_cast<QWidget*>(watched);
    return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
}

}  // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(application_title));
    setWindowIcon(application_icon());
    setFont(form_font());
    resize(px(4680), px(3030));
    setAcceptDrops(true);
    create_controls();
    set_tab_order();
    file_name->setFocus();
    form_load();
}

Form1::~Form1() = default;

void Form1::create_controls() {
    Command1 = place(new ClassicButton(QStringLiteral("列表文件..."), this), "Command1", twips(120, 120, 1215, 260));
    file_name = text_box(this, "file_name", QString(), twips(1440, 120, 3135, 270));
    Label1 = label(this, "Label1", QStringLiteral("前删除："), twips(120, 525, 855, 375));
    pre_del = text_box(this, "pre_del", QString(), twips(840, 480, 1335, 270));
    Label2 = label(this, "Label2", QStringLiteral("后删除："), twips(2520, 525, 855, 375));
    last_del = text_box(this, "last_del", QString(), twips(3240, 480, 1335, 270));

    Picture1 = place(new PictureBox(this), "Picture1", twips(120, 840, 4455, 1815));
    Label3 = label(Picture1, "Label3", QStringLiteral("包含字符："), twips(120, 180, 975, 255));
    include_str = text_box(Picture1, "include_str", QStringLiteral("7qarn"), twips(1080, 120, 2295, 270));
    Command2 =
        place(new ClassicButton(QStringLiteral("开 始  生 成"), Picture1), "Command2", twips(3480, 120, 855, 735));
    QPalette button_palette = Command2->palette();
    button_palette.setColor(QPalette::Button, active_border_colour());
    Command2->setPalette(button_palette);
    Label5 = label(Picture1, "Label5", QStringLiteral("域名种类："), twips(120, 600, 975, 255));
    domain_kind = text_box(Picture1, "domain_kind", QStringLiteral(".com.cn"), twips(1080, 560, 2295, 270));
    Label6 = label(Picture1, "Label6", QStringLiteral("域名位数： 　　　　　位"), twips(120, 1020, 2295, 255));
    bit = place(new DropDownList(Picture1), "bit", twips(1080, 960, 855, 300));
    bit->addItem(QStringLiteral("不限"));
    for (int i = 1; i <= 20; ++i) bit->addItem(QString::number(i));
    bit->setMaxVisibleItems(8);
    Check1 = place(new QCheckBox(QStringLiteral("包含小于"), Picture1), "Check1", twips(2520, 920, 1215, 375));
    Check1->setChecked(true);
    Label8 = label(Picture1, "Label8", QStringLiteral("域名样式："), twips(120, 1460, 975, 255));
    Option1_0 = place(new QRadioButton(QStringLiteral("不限"), Picture1), "Option1(0)", twips(1200, 1380, 735, 375));
    Option1_2 = place(new QRadioButton(QStringLiteral("纯数字"), Picture1), "Option1(2)", twips(2040, 1380, 975, 375));
    Option1_3 = place(new QRadioButton(QStringLiteral("纯字母"), Picture1), "Option1(3)", twips(3120, 1380, 975, 375));
    Option1_0->setChecked(true);

    Label7 = label(this, "Label7", QStringLiteral("Brenmoth在线下载："), twips(240, 2760, 2175, 255));
    Label22 = label(this, "Label22", QString::fromLatin1(maker_url), twips(2400, 2760, 2175, 195));
    QFont link_font = form_font();
    link_font.setUnderline(true);
    Label22->setFont(link_font);
    QPalette link_palette = Label22->palette();
    link_palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label22->setPalette(link_palette);
    Label22->setCursor(link_cursor());
    for (QLabel* caption : findChildren<QLabel*>()) keep_line_inside(caption);

    // The option group takes the focus at its selected button, and the arrow keys move through
    // it in its own order, selecting as they go.
    for (QRadioButton* option : option_order()) {
        option->installEventFilter(this);
        connect(option, &QRadioButton::toggled, this, &Form1::update_option_focus);
    }
    update_option_focus();

    connect(Command1, &QPushButton::clicked, this, &Form1::command1_click);
    connect(Command2, &QPushButton::clicked, this, &Form1::command2_click);
    Label22->installEventFilter(this);
    // The clicks of include_str and domain_kind; and a file dropped on any text box names the
    // list, as one dropped anywhere else on the form does.
    for (const TextBox which : all_text_boxes) box(which)->installEventFilter(this);
}

void Form1::set_tab_order() {
    const std::array<QWidget*, 13> order = {file_name,   Command1,  pre_del,   last_del,  Picture1,
                                            include_str, Option1_2, Option1_0, Option1_3, domain_kind,
                                            Check1,      Command2,  bit};
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void Form1::form_load() {
    bit->setCurrentIndex(0);
    click_count = 0;
}

void Form1::command1_click() {
    // Any typed name is accepted; whether a file stands there is checked here.
    const QString path = ask(QFileDialog::AcceptOpen);
    if (path.isEmpty()) return;
    accept_list_file(path);
}

void Form1::command2_click() {
    running_ = true;
    // Every core judges the lines; the turns still come on this thread, between chunks.
    run_generation(*this, RunOptions{.threads = run_threads_});
    closed_dialogs_.clear();
    running_ = false;
    if (close_requested_) close();
}

void Form1::include_str_click() {
    if (include_str->text() == QStringLiteral("7qarn")) include_str->setText(QString());
}

void Form1::domain_kind_click() {
    if (click_count >= 1) return;
    ++click_count;
    if (domain_kind->text() == QStringLiteral(".com.cn")) domain_kind->setText(QString());
}

void Form1::label22_click() {
    // Nothing is shown when no browser can be started. The browser is started with the ending
    // signals as any program has them.
    const EndingSignalsUnblocked unblocked;
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(maker_url)));
}

void Form1::open_list_file(const QString& path) { accept_list_file(path); }

void Form1::accept_list_file(const QString& path) {
    if (file_exists(path.toStdU16String())) {
        file_name->setText(path);
    } else {
        show_message_box(this, QStringLiteral("指定文件不存在！"));
    }
}

QString Form1::dropped_file(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile();
}

bool Form1::handle_drop_event(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (dropped_file(drag->mimeData()).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = dropped_file(drop->mimeData());
            if (path.isEmpty()) return false;
            drop->acceptProposedAction();
            // The check and its message come after the drop has ended, so that the program the
            // file came from is not kept waiting by a message box.
            QTimer::singleShot(0, this, [this, path] { accept_list_file(path); });
            return true;
        }
        default: return false;
    }
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!handle_drop_event(event)) QWidget::dragEnterEvent(event);
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
    if (!handle_drop_event(event)) QWidget::dragMoveEvent(event);
}

void Form1::dropEvent(QDropEvent* event) {
    if (!handle_drop_event(event)) QWidget::dropEvent(event);
}

std::array<QRadioButton*, 3> Form1::option_order() const { return {Option1_2, Option1_0, Option1_3}; }

void Form1::update_option_focus() {
    for (QRadioButton* option : option_order()) {
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool Form1::move_in_option_group(QRadioButton* from, int key) {
    int step = 0;
    if (key == Qt::Key_Right || key == Qt::Key_Down) step = 1;
    if (key == Qt::Key_Left || key == Qt::Key_Up) step = -1;
    if (step == 0) return false;
    const std::array<QRadioButton*, 3> order = option_order();
    const auto at = static_cast<int>(std::find(order.begin(), order.end(), from) - order.begin());
    QRadioButton* to = order[static_cast<std::size_t>((at + step + 3) % 3)];
    to->setChecked(true);
    to->setFocus(Qt::OtherFocusReason);
    return true;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // The clicks are seen as they pass: the control still gets its event.
    if (is_left_click(watched, event)) {
        if (watched == include_str)
            include_str_click();
        else if (watched == domain_kind)
            domain_kind_click();
        else if (watched == Label22)
            label22_click();
        return false;
    }
    if (qobject_cast<QLineEdit*>(watched) != nullptr) return handle_drop_event(event);
    if (auto* option = qobject_cast<QRadioButton*>(watched); option != nullptr && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            return move_in_option_group(option, key->key());
        }
    }
    return false;
}

void Form1::closeEvent(QCloseEvent* event) {
    if (running_) {
        close_requested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

QLineEdit* Form1::box(TextBox which) const {
    switch (which) {
        case TextBox::file_name: return file_name;
        case TextBox::pre_del: return pre_del;
        case TextBox::last_del: return last_del;
        case TextBox::include_str: return include_str;
        case TextBox::domain_kind: return domain_kind;
    }
    return file_name;
}

std::u16string Form1::text(TextBox which) const { return box(which)->text().toStdU16String(); }

void Form1::set_text(TextBox which, std::u16string_view text) { box(which)->setText(to_qstring(text)); }

std::span<const TextBox> Form1::text_boxes() const { return all_text_boxes; }

int Form1::bit_index() const { return bit->currentIndex(); }

std::u16string Form1::bit_text() const { return bit->currentText().toStdU16String(); }

bool Form1::check1_checked() const { return Check1->isChecked(); }

bool Form1::option1_selected(int index) const {
    switch (index) {
        case 0: return Option1_0->isChecked();
        case 2: return Option1_2->isChecked();
        case 3: return Option1_3->isChecked();
        default: return false;
    }
}

void Form1::set_command2_enabled(bool enabled) {
    if (!enabled && focusWidget() == Command2) {
        // A disabled button hands its focus on to the next control, bit, where an arrow key,
        // a digit or the wheel would change the length the run reads. The panel takes it
        // instead: no key changes anything there, and bit takes the wheel only with the focus.
        Picture1->setFocus(Qt::OtherFocusReason);
        focus_lent_ = true;
    }
    Command2->setEnabled(enabled);
    if (enabled && focus_lent_) {
        focus_lent_ = false;
        // Unless the user has taken the focus elsewhere during the run, it goes back.
        QWidget* now = focusWidget();
        if (now == nullptr || now == Picture1) Command2->setFocus(Qt::OtherFocusReason);
    }
}

void Form1::show_message(std::u16string_view text) { show_message_box(this, to_qstring(text)); }

std::u16string Form1::show_save_dialog() { return ask(QFileDialog::AcceptSave).toStdU16String(); }

QString Form1::ask(QFileDialog::AcceptMode mode) {
    if (!running_) return ask_for_file(this, mode);
    std::unique_ptr<QFileDialog> closed;
    const QString chosen = ask_for_file(this, mode, &closed);
    closed_dialogs_.push_back(std::move(closed));
    return chosen;
}

void Form1::run_started() {
    run_start_ = Clock::now();
    // The first turn processes the events at once: the window has had none since the save
    // dialog was accepted.
    last_events_ = run_start_ - event_interval;
    last_check_ = run_start_;
    lines_per_check_ = 1;
    shown_percent_ = -1;
}

void Form1::run_finished() { reading_ended(); }

void Form1::reading_ended() {
    shown_percent_ = -1;
    setWindowTitle(QString::fromLatin1(application_title));
}

Turn Form1::take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) {
    if (close_requested_) return Turn::closing;
    const Clock::time_point now = Clock::now();

    // Aim the next clock reading at check_interval from now, at the pace of the last lines;
    // the number of lines at most doubles from one reading to the next, so that a sudden run
    // of slow lines cannot stretch the gap far.
    const std::int64_t since_check = std::max<std::int64_t>(1, (now - last_check_).count());
    const std::int64_t aimed = lines_per_check_ * check_interval.count() / since_check;
    lines_per_check_ = std::clamp<std::int64_t>(aimed, 1, 2 * lines_per_check_);
    last_check_ = now;

    if (now - last_events_ < event_interval) {
        defer_turns(lines_per_check_);
        return Turn::unchanged;
    }
    show_progress(now, bytes_read, bytes_total);
    QCoreApplication::processEvents();
    last_events_ = Clock::now();
    last_check_ = last_events_;
    defer_turns(lines_per_check_);
    return close_requested_ ? Turn::closing : Turn::changed;
}

Turn Form1::take_waiting_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) {
    if (close_requested_) return Turn::closing;
    const Clock::time_point now = Clock::now();
    if (now - last_events_ < event_interval) return Turn::unchanged;
    show_progress(now, bytes_read, bytes_total);
    QCoreApplication::processEvents();
    last_events_ = Clock::now();
    // The wait is no time the lines took.
    last_check_ = last_events_;
    return close_requested_ ? Turn::closing : Turn::changed;
}

void Form1::show_progress(Clock::time_point now, std::uint64_t bytes_read, std::uint64_t bytes_total) {
    if (bytes_total == 0 || now - run_start_ < progress_delay) return;
    const std::uint64_t read = std::min(bytes_read, bytes_total);
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max() / 100;
    const int percent = static_cast<int>(read <= largest ? read * 100 / bytes_total : read / (bytes_total / 100));
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    setWindowTitle(QStringLiteral("%1 - %2%").arg(QString::fromLatin1(application_title)).arg(percent));
}

}  // namespace tarvolen

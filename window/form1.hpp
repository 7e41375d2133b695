// SPDX-License-Identifier: MIT
#pragma once
// The main window: the form with its controls at their places, its event procedures, and the
// WindowHost through which the generation run reads the settings and shows its dialogs.

#include "run/window_host.hpp"

#include <QFileDialog>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QRadioButton;

namespace tarvolen {

// The maker's download page: the caption of the link label and what its click opens.
inline constexpr char maker_url[] = "https://brenmoth.example";

class Form1 : public QWidget, public WindowHost {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    std::u16string text(TextBox box) const override;
    void set_text(TextBox box, std::u16string_view text) override;
    std::span<const TextBox> text_boxes() const override;
    int bit_index() const override;
    std::u16string bit_text() const override;
    bool check1_checked() const override;
    bool option1_selected(int index) const override;
    void set_command2_enabled(bool enabled) override;
    void show_message(std::u16string_view text) override;
    std::u16string show_save_dialog() override;
    void run_started() override;
    void run_finished() override;
    void reading_ended() override;

    // A list file named from outside the window (on the command line): it goes into
    // file_name when a file stands there, as from the browse button; otherwise the user is told.
    void open_list_file(const QString& path);

    // The threads the start button's run judges lines on: 0, one for each core, unless a
    // benchmark asks for another number.
    void set_run_threads(unsigned threads) { run_threads_ = threads; }

protected:
    // Processes the window's events once about every 5 ms of a run, and between those reads
    // the clock only every few lines: a yield costs a counter decrement on most lines.
    Turn take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) override;
    // While the run waits for its output: the events at the same pace, the lines' pace left alone.
    Turn take_waiting_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) override;

    // A close asked for during a run is held back until the run has stopped.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;

    void create_controls();
    void set_tab_order();
    // The event procedures of the form.
    void form_load();
    void command1_click();
    // A file dialog; one closed during a run is kept until the run has ended.
    QString ask(QFileDialog::AcceptMode mode);
    void command2_click();
    void include_str_click();
    void domain_kind_click();
    void label22_click();

    // The path goes into file_name when a file stands there; otherwise the user is told.
    void accept_list_file(const QString& path);
    // Whether a drop may bring a list file; the path of that file, or an empty text.
    static QString dropped_file(const QMimeData* data);
    bool handle_drop_event(QEvent* event);
    void show_progress(Clock::time_point now, std::uint64_t bytes_read, std::uint64_t bytes_total);
    QLineEdit* box(TextBox which) const;
    // The option buttons in the order of their group: Option1(2), Option1(0), Option1(3).
    std::array<QRadioButton*, 3> option_order() const;
    void update_option_focus();
    bool move_in_option_group(QRadioButton* from, int key);

    QPushButton* Command1 = nullptr;
    QLineEdit* file_name = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* pre_del = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* last_del = nullptr;
    QFrame* Picture1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* include_str = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* domain_kind = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* bit = nullptr;
    QCheckBox* Check1 = nullptr;
    QLabel* Label8 = nullptr;
    QRadioButton* Option1_0 = nullptr;
    QRadioButton* Option1_2 = nullptr;
    QRadioButton* Option1_3 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label22 = nullptr;

    std::int16_t click_count = 0;

    // Whether a run took the focus from Command2 when it disabled it, to give it back.
    bool focus_lent_ = false;

    unsigned run_threads_ = 0;
    // The dialogs closed while a run is under way, the save dialog first, taken down once it
    // has ended (see ask_for_file).
    std::vector<std::unique_ptr<QFileDialog>> closed_dialogs_;
    // The run in progress, if any.
    bool running_ = false;
    bool close_requested_ = false;
    Clock::time_point run_start_;
    Clock::time_point last_events_;  // when the window last processed its events
    Clock::time_point last_check_;   // when the clock was last read
    std::int64_t lines_per_check_ = 1;
    int shown_percent_ = -1;
};

}  // namespace tarvolen

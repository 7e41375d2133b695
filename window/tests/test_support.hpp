// SPDX-License-Identifier: MIT
#pragma once
// What the window tests share: the test program's set-up, a script that answers the modal
// dialogs of the real window as a user would, and small helpers for files and clicks.

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

class QWidget;

namespace tarvolen::testing {

// Runs the test object in an application set up as the program sets up its own, on the
// offscreen platform unless another one was asked for, with a private runtime folder.
int run_tests(QObject& tests, int argc, char* argv[]);

#define TARVOLEN_TEST_MAIN(TestClass)                           \
    int main(int argc, char* argv[]) {                          \
        TestClass tests;                                        \
        return tarvolen::testing::run_tests(tests, argc, argv); \
    }

// What a message box showed.
struct MessageSeen {
    int count = 0;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString ok_caption;
    bool application_modal = false;
};

// What a file dialog showed when it came up.
struct FileDialogSeen {
    int count = 0;
    QString title;
    QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode file_mode = QFileDialog::ExistingFile;
    bool widget_dialog = false;  // Qt's own, not the desktop's
    bool confirms_overwrite = false;
    QString file_name;  // the name box at opening
    QStringList name_filters;
};

// Answers the modal dialogs that the window brings up, one expectation after the other, from
// a timer. Each answer is carried out from its own queued call, so that a dialog it opens in
// turn (the question before a file is replaced) is answered too. A dialog that does not come
// within the deadline, or one that nobody expected, is recorded and rejected, so that a test
// fails instead of hanging.
class ModalScript : public QObject {
public:
    using Answer = std::function<void(QWidget* modal)>;

    explicit ModalScript(std::chrono::milliseconds deadline = std::chrono::seconds(30));
    ~ModalScript() override;

    // The next modal widget that inherits `kind` is answered by `answer`.
    void expect(const QString& what, const char* kind, Answer answer);
    // The file dialog: records it, then types the path and presses Return; an empty path cancels.
    void expect_file_dialog(FileDialogSeen* seen, const QString& path);
    // A message box (or the question before a file is replaced): records it, then clicks `button`.
    void expect_message(MessageSeen* seen, QMessageBox::StandardButton button = QMessageBox::Ok);

    bool finished() const { return queue_.empty() && answering_.isEmpty(); }
    // Expected dialogs that never came and dialogs that nobody expected.
    QStringList problems() const { return problems_; }

private:
    void poll();
    void restart_wait();

    struct Expected {
        QString what;
        const char* kind;
        Answer answer;
    };
    QTimer timer_;
    std::deque<Expected> queue_;
    // The dialogs whose answers are being carried out; one answer may wait for another's.
    QList<QPointer<QWidget>> answering_;
    QPointer<QWidget> unexpected_;
    std::chrono::milliseconds deadline_;
    std::chrono::steady_clock::time_point waiting_since_;
    std::chrono::steady_clock::time_point unexpected_since_;
    QStringList problems_;
};

// Shows the window and gives it the keyboard, also where no window manager would.
bool show_active(QWidget& window);

// A left click in the middle of the widget, with a press and a release.
void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton);

QByteArray read_bytes(const QString& path);
void write_bytes(const QString& path, const QByteArray& bytes);

// The top-level widgets that still exist, by class and title; empty when none is left.
QStringList top_level_widgets_left();

}  // namespace tarvolen::testing

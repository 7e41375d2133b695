// SPDX-License-Identifier: MIT
#include "window/tests/test_support.hpp"

#include "window/application.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tarvolen::testing {

// Starts the test program and plays the user for the window tests. The environment is filled in
// before the QApplication is built, since Qt reads the platform at that point, and only where a
// variable is empty, so the caller's choice wins. The temporary runtime folder is declared before
// the application and so outlives it. ModalScript then polls for the active modal widget and hands
// it to the first queued answer, which works only while an event loop runs, such as that of an
// open dialog.
int run_tests(QObject& tests, int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A stuck dialog fails the test function instead of the whole run.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) qputenv("QTEST_FUNCTION_TIMEOUT", "120000");
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QApplication app(argc, argv);
    set_up_application(app);
    return QTest::qExec(&tests, argc, argv);
}

// The timer also fires inside the nested event loop of a modal dialog, which is how a dialog gets
// answered while the test is still waiting in its click.
ModalScript::ModalScript(std::chrono::milliseconds deadline) : deadline_(deadline) {
    connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
    timer_.start(10);
    restart_wait();
}

ModalScript::~ModalScript() = default;

void ModalScript::restart_wait() { waiting_since_ = std::chrono::steady_clock::now(); }

void ModalScript::expect(const QString& what, const char* kind, Answer answer) {
    // The deadline covers the wait for the front entry only, so time spent with an empty queue
    // must not count against a new one.
    if (queue_.empty()) restart_wait();
    queue_.push_back({what, kind, std::move(answer)});
}

// The answer runs later and writes through seen, so that object must live until the script is
// finished. An empty path means cancel.
void ModalScript::expect_file_dialog(FileDialogSeen* seen, const QString& path) {
    expect(QStringLiteral("file dialog"), "QFileDialog", [seen, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ++seen->count;
        seen->title = dialog->windowTitle();
        seen->accept_mode = dialog->acceptMode();
        seen->file_mode = dialog->fileMode();
        seen->widget_dialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        seen->confirms_overwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        seen->name_filters = dialog->nameFilters();
        // This is the object name Qt gives the name box in its own file dialog. Without that box
        // the dialog is rejected, and the text stored here makes the test's comparison fail
        // visibly.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen->file_name = name != nullptr ? name->text() : QStringLiteral("<no name box>");
        if (path.isEmpty() || name == nullptr) {
            dialog->reject();
            return;
        }
        name->clear();
        QTest::keyClicks(name, path);
        // Return accepts the dialog. If that opens a question about replacing the file, this call
        // comes back only after the question has been answered.
        QTest::keyClick(name, Qt::Key_Return);
    });
}

void ModalScript::expect_message(MessageSeen* seen, QMessageBox::StandardButton button) {
    expect(QStringLiteral("message box"), "QMessageBox", [seen, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ++seen->count;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->buttons = box->standardButtons();
        seen->icon = box->icon();
        seen->application_modal = box->windowModality() == Qt::ApplicationModal;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) seen->ok_caption = ok->text();
        // A box that lacks the wanted button is rejected, so it does not stay open and block the
        // test.
        if (QAbstractButton* chosen = box->button(button)) {
            QTest::mouseClick(chosen, Qt::LeftButton);
        } else {
            box->reject();
        }
    });
}

void ModalScript::poll() {
    answering_.removeAll(nullptr);
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog whose answer is still under way is not free. Without this check the next tick could
    // give it a second answer.
    const bool free = modal != nullptr && modal->isVisible() && !answering_.contains(modal);
    if (!free) unexpected_ = nullptr;
    if (free && !queue_.empty() && modal->inherits(queue_.front().kind)) {
        Expected next = std::move(queue_.front());
        queue_.pop_front();
        answering_ << modal;
        // The widget may be destroyed before the call below gets its turn; the guarded pointer is
        // then null and the answer is skipped.
        QPointer<QWidget> target = modal;
        // Carried out from its own call, so that this timer stays free to answer what it opens.
        QTimer::singleShot(0, this, [this, target, answer = std::move(next.answer)] {
            if (target != nullptr) answer(target);
            // Only now can the same dialog be matched again, as when a user returns to it after
            // declining to replace a file.
            answering_.removeAll(target);
            restart_wait();
        });
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!queue_.empty() && now - waiting_since_ > deadline_) {
        problems_ << QStringLiteral("no %1 came").arg(queue_.front().what);
        // One missing dialog is reported once. The remaining entries are dropped, and dialogs that
        // still come are treated as unexpected.
        queue_.clear();
    }
    if (free) {
        // A dialog that the test did not expect here: give it a moment, then close it.
        if (unexpected_ != modal) {
            unexpected_ = modal;
            unexpected_since_ = now;
        } else if (now - unexpected_since_ > std::chrono::seconds(2)) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            problems_ << QStringLiteral("unexpected %1 \"%2\": %3")
                             .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(),
                                  box != nullptr ? box->text() : QString());
            // If the dialog refuses to close, the next tick sees it as new and the two seconds
            // start again.
            unexpected_ = nullptr;
            modal->close();
        }
    }
}

bool show_active(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

void click(QWidget* widget, Qt::MouseButton button) {
    QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
}

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    // The marker keeps a missing file apart from an empty one in a comparison.
    if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<cannot read>");
    return file.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QStringList top_level_widgets_left() {
    QStringList left;
    // Hidden widgets are listed too, so a window that was closed but not destroyed is still found.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        left << QStringLiteral("%1 \"%2\"")
                    .arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle());
    }
    return left;
}

}  // namespace tarvolen::testing

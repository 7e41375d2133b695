// SPDX-License-Identifier: MIT
#pragma once
// A push button whose caption wraps at its spaces when it is wider than the button, as a
// classic form's button does: "开 始  生 成" reads as "开 始" over "生 成" in a tall button.

#include <QPushButton>
#include <QStringList>

class QFontMetrics;

namespace tarvolen {

class ClassicButton : public QPushButton {
    Q_OBJECT
public:
    explicit ClassicButton(const QString& caption, QWidget* parent = nullptr);

    // The caption broken into as few lines as fit `width`, the breaks placed at runs of spaces
    // so that the widest line is as narrow as it can be. A word wider than `width` stays whole.
    static QStringList caption_lines(const QString& caption, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvolen

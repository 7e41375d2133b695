// SPDX-License-Identifier: MIT
#pragma once
// A push button as a classic form has it: its caption wraps at its spaces when it is wider than
// the button ("开 始  生 成" reads as "开 始" over "生 成" in a tall button), Enter presses it
// while it has the focus as Space does, and its dotted focus frame never runs through its
// caption, however low the button.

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
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the focus frame goes: the style's place for it when the caption's ink lies inside
    // that, or else as far out as the bevel lets it, so that it clears the ink.
    QRect focus_frame(const QRect& usual, const QRect& inside_bevel, const QRect& ink) const;
};

}  // namespace tarvolen

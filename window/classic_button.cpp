// SPDX-License-Identifier: MIT
#include "window/classic_button.hpp"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <limits>
#include <vector>

namespace tarvolen {

ClassicButton::ClassicButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
}

QStringList ClassicButton::caption_lines(const QString& caption, const QFontMetrics& metrics, int width) {
    // The words: runs of characters other than spaces, as [begin, end) in the caption.
    std::vector<std::pair<qsizetype, qsizetype>> words;
    for (qsizetype i = 0; i < caption.size();) {
        if (caption[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < caption.size() && caption[i] != QLatin1Char(' ')) ++i;
        words.emplace_back(begin, i);
    }
    const auto n = static_cast<int>(words.size());
    if (n == 0) return {caption};
    // A line holds words first..last with the spaces between them as written.
    auto line = [&](int first, int last) {
        return caption.mid(words[first].first, words[last].second - words[first].first);
    };

    // best[k][j]: the narrowest widest line over the first j words set in k lines; a line that
    // does not fit counts as infinitely wide unless it is a single word.
    constexpr int too_wide = std::numeric_limits<int>::max();
    std::vector<std::vector<int>> best(n + 1, std::vector<int>(n + 1, too_wide));
    std::vector<std::vector<int>> cut(n + 1, std::vector<int>(n + 1, 0));
    best[0][0] = 0;
    for (int k = 1; k <= n; ++k) {
        for (int j = 1; j <= n; ++j) {
            for (int i = k - 1; i < j; ++i) {
                if (best[k - 1][i] == too_wide) continue;
                const int wide = metrics.horizontalAdvance(line(i, j - 1));
                if (wide > width && j - 1 > i) continue;
                const int widest = std::max(best[k - 1][i], wide);
                if (widest < best[k][j]) {
                    best[k][j] = widest;
                    cut[k][j] = i;
                }
            }
        }
        if (best[k][n] != too_wide) {
            QStringList lines;
            for (int j = n, kk = k; kk > 0; j = cut[kk][j], --kk) lines.prepend(line(cut[kk][j], j - 1));
            return lines;
        }
    }
    return {caption};  // not reached: one word a line always fits the rules above
}

void ClassicButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held key presses the button once, so that a dialog the button opens does not take
        // the repeats as its own Enter.
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ClassicButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    const bool focused = option.state & QStyle::State_HasFocus;
    // The style draws the bevel; the caption and the focus frame are placed here.
    option.text.clear();
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (option.state & (QStyle::State_On | QStyle::State_Sunken)) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QFontMetrics metrics = fontMetrics();
    const QStringList lines = caption_lines(caption, metrics, area.width());
    // Line by line, so that the ink of each is known: the block of lines centred in the area.
    const int line_height = metrics.height();
    int top = area.top() + (area.height() - line_height * static_cast<int>(lines.size())) / 2;
    QRect ink;
    for (const QString& line : lines) {
        const QRect box(area.left(), top, area.width(), line_height);
        style()->drawItemText(&painter, box, Qt::AlignCenter, option.palette, isEnabled(), line, QPalette::ButtonText);
        const int left = box.left() + (box.width() - metrics.horizontalAdvance(line)) / 2;
        ink |= metrics.tightBoundingRect(line).translated(left, top + metrics.ascent());
        top += line_height;
    }

    if (focused) {
        const int bevel = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(option);
        frame.rect = focus_frame(style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this),
                                 option.rect.adjusted(bevel, bevel, -bevel, -bevel), ink);
        frame.backgroundColor = option.palette.button().color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }
}

QRect ClassicButton::focus_frame(const QRect& usual, const QRect& inside_bevel, const QRect& ink) const {
    // The frame's lines are its outermost rows and columns; the ink must lie between them with
    // a pixel to spare where there is room for one.
    if (ink.isEmpty() || usual.adjusted(2, 2, -2, -2).contains(ink)) return usual;
    QRect frame = usual;
    frame.setTop(std::max(inside_bevel.top(), std::min(usual.top(), ink.top() - 2)));
    frame.setBottom(std::min(inside_bevel.bottom(), std::max(usual.bottom(), ink.bottom() + 2)));
    frame.setLeft(std::max(inside_bevel.left(), std::min(usual.left(), ink.left() - 2)));
    frame.setRight(std::min(inside_bevel.right(), std::max(usual.right(), ink.right() + 2)));
    return frame;
}

}  // namespace tarvolen

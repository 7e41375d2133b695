// SPDX-License-Identifier: MIT
#include "window/classic_button.hpp"

#include <QFontMetrics>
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

void ClassicButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the bevel and the focus frame; the caption is laid out here.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (option.state & (QStyle::State_On | QStyle::State_Sunken)) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QStringList lines = caption_lines(caption, fontMetrics(), area.width());
    style()->drawItemText(&painter, area, Qt::AlignCenter, option.palette, isEnabled(), lines.join(QLatin1Char('\n')),
                          QPalette::ButtonText);
}

}  // namespace tarvolen

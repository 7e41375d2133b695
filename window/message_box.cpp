// SPDX-License-Identifier: MIT
#include "window/message_box.hpp"

#include "window/application.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace tarvolen {

int title_bar_width(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.25);
    } else {
        font.setPixelSize(font.pixelSize() * 5 / 4);
    }
    const QFontMetrics metrics(font);
    // The icon and the buttons (minimize, maximize, close) are about as wide as the bar is high.
    const int bar = metrics.height() + 8;
    return metrics.horizontalAdvance(title) + 4 * bar + 2 * 8;
}

void show_message_box(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(application_title), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // Qt makes a short message's box as narrow as its text and button, which leaves too little
    // of the title bar for the title. A spacer across the top row of the box's grid sets the
    // least width; Qt lays the box out at it, and wider when the text needs more.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        const int least = title_bar_width(box.windowTitle()) - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(least, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0, 1, grid->columnCount());
    }
    box.exec();
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#include "window/application.hpp"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QStyle>
#include <QTranslator>

// Resources of a static library must be registered by name from the global namespace.
static void register_resources() { Q_INIT_RESOURCE(tarvolen); }

namespace tarvolen {

void set_up_application(QApplication& app) {
    register_resources();
    QApplication::setApplicationName(QString::fromLatin1(application_title));
    // Ties the window to its desktop entry where the window system asks for one (Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.brenmoth.Tarvolen"));
    if (QStyle* style = QApplication::setStyle(QStringLiteral("Windows"))) {
        QApplication::setPalette(style->standardPalette());
    }
    QApplication::setWindowIcon(application_icon());

    // The interface speaks Chinese whatever the user's locale, so Qt's dialogs do too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

QFont form_font() {
    QFont font;
    // SimSun under its Chinese and its Latin name first; then CJK fonts whose Latin letters are
    // about as narrow as its own (their monospaced cuts are wider, and the link would not fit).
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    return font;
}

QIcon application_icon() {
    register_resources();
    return QIcon(QStringLiteral(":/icons/tarvolen.svg"));
}

}  // namespace tarvolen

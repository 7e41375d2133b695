// SPDX-License-Identifier: MIT
#include "window/application.hpp"

#include "window/command_line.hpp"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QStyle>
#include <QTranslator>

#include <cstring>
#include <vector>

// Resources of a static library must be registered by name from the global namespace.
static void register_resources() { Q_INIT_RESOURCE(tarvolen); }

namespace tarvolen {
namespace {

// Qt's own texts that its Chinese catalogue lacks: the names of file types, which Qt 6 moved to
// a context of their own. Installed before the catalogue, which is asked first, so that a
// catalogue that has a text keeps its wording.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        struct Text {
            const char* context;
            const char* source;
            const char16_t* chinese;
        };
        static constexpr Text texts[] = {
            {"QAbstractFileIconProvider", "Drive", u"驱动器"},
            {"QAbstractFileIconProvider", "Folder", u"文件夹"},
            {"QAbstractFileIconProvider", "Shortcut", u"快捷方式"},
            {"QAbstractFileIconProvider", "Unknown", u"未知"},
            // Kept in the catalogue only from Qt 5, which named its file types with them.
            {"QFileDialog", "File", u"文件"},
            {"QFileDialog", "%1 File", u"%1 文件"},
        };
        if (context == nullptr || source == nullptr) return {};
        for (const Text& text : texts) {
            if (std::strcmp(context, text.context) == 0 && std::strcmp(source, text.source) == 0) {
                return QString::fromUtf16(text.chinese);
            }
        }
        return {};
    }

    bool isEmpty() const override { return false; }
};

}  // namespace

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
    QApplication::installTranslator(new MissingQtTexts(&app));
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

QString list_file_path(const std::string& written) {
    if (written.empty()) return {};
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(written))).absoluteFilePath();
}

QString list_file_argument(const QStringList& arguments) {
    std::vector<std::string> written;
    for (const QString& argument : arguments) written.push_back(QFile::encodeName(argument).toStdString());
    return list_file_path(read_window_command_line(written).list);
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

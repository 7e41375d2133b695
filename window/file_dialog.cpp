// SPDX-License-Identifier: MIT
#include "window/file_dialog.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace tarvolen {
namespace {

// Qt's own names of the types, from its catalogue where it has them and from the program's
// where not (see application.cpp).
QString folder_type_name() {
    return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
}

QString suffix_type_name(const QString& suffix) {
    if (suffix.isEmpty()) return QCoreApplication::translate("QFileDialog", "File");
    return QCoreApplication::translate("QFileDialog", "%1 File").arg(suffix.toUpper());
}

// The columns of Qt's file model.
constexpr int size_column = 1;
constexpr int type_column = 2;
constexpr int time_column = 3;

// Icons by kind and types by suffix. Qt's own provider asks the MIME database about every
// file, which reads the start of each file without a known suffix: about half the time a
// dialog took to come up in a folder of a thousand files.
class SuffixIconProvider : public QFileIconProvider {
public:
    // The icons are made here, on the UI thread; the model's worker thread only copies them.
    SuffixIconProvider()
        : drive_(QFileIconProvider::icon(Drive)),
          folder_(QFileIconProvider::icon(Folder)),
          file_(QFileIconProvider::icon(File)) {}

    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return drive_;
        return info.isDir() ? folder_ : file_;
    }
    using QFileIconProvider::icon;

    QString type(const QFileInfo& info) const override { return file_type_name(info); }

private:
    QIcon drive_, folder_, file_;
};

// Sizes and dates in the program's Chinese locale: Qt's file model writes them in the system's
// locale, which is English under LANG=C.
class ChineseFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.isValid()) {
            const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
            const QModelIndex source = mapToSource(index);
            switch (source.column()) {
                case size_column:
                    if (files->isDir(source)) return QString();
                    return QLocale().formattedDataSize(files->size(source));
                case time_column: return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
                default: break;
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The widest text a column will usually hold, so that it starts wide enough for it.
QString widest(const QFontMetrics& metrics, std::initializer_list<QString> texts) {
    return *std::max_element(texts.begin(), texts.end(), [&](const QString& a, const QString& b) {
        return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
    });
}

// Qt sizes the columns for short English texts; these are wide enough for their Chinese
// headers and for the sizes, types and dates they usually show.
void fit_columns(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (tree == nullptr) return;
    QHeaderView* header = tree->header();
    const QFontMetrics metrics(tree->font());
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 8;
    const QLocale locale;
    const std::array<QString, 3> samples = {
        widest(metrics, {locale.formattedDataSize(1023), locale.formattedDataSize(Q_INT64_C(999'990'000'000))}),
        widest(metrics, {folder_type_name(), suffix_type_name(QStringLiteral("zst"))}),
        locale.toString(QDateTime(QDate(2000, 12, 28), QTime(20, 58)), QLocale::ShortFormat)};
    // The name takes the room the others leave, so that the dates are not cut off at the right.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = size_column; column <= time_column; ++column) {
        const int content = metrics.horizontalAdvance(samples[static_cast<std::size_t>(column - size_column)]) + margin;
        header->resizeSection(column,
                              std::max({header->sectionSize(column), header->sectionSizeHint(column), content}));
    }
}

// The places on the left as wide as their names.
void fit_sidebar(QFileDialog& dialog) {
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (places == nullptr || splitter == nullptr || splitter->count() != 2) return;
    const QAbstractItemView* view = places;
    const int wanted = view->sizeHintForColumn(0) + 2 * places->frameWidth() +
                       places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places);
    QList<int> sizes = splitter->sizes();
    if (sizes[0] >= wanted) return;
    sizes[1] = std::max(0, sizes[1] - (wanted - sizes[0]));
    sizes[0] = wanted;
    splitter->setSizes(sizes);
}

}  // namespace

QString file_type_name(const QFileInfo& info) {
    if (info.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isFile()) return suffix_type_name(info.suffix());
    if (info.isDir()) return folder_type_name();
    if (info.isSymLink()) {
        return QCoreApplication::translate("QAbstractFileIconProvider", "Shortcut", "All other platforms");
    }
    return QCoreApplication::translate("QAbstractFileIconProvider", "Unknown");
}

void set_up_file_dialog(QFileDialog& dialog, QFileDialog::AcceptMode mode) {
    // Qt's own dialog, so that no desktop swaps in one that speaks another language; it asks
    // before it replaces a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QFileDialog::tr("All Files (*)"));
    // "*" lets every file through, but Qt's model matches each name against it as a regular
    // expression, compiled afresh: a tenth of the time a large folder took to list.
    if (auto* files = dialog.findChild<QFileSystemModel*>()) files->setNameFilters({});
    // One provider for every dialog: the model's worker thread may still use it while a closed
    // dialog is being taken down.
    static SuffixIconProvider* const provider = new SuffixIconProvider;
    dialog.setIconProvider(provider);
    dialog.setProxyModel(new ChineseFileModel(&dialog));
    fit_columns(dialog);
    fit_sidebar(dialog);
    dialog.selectFile(QString());
}

QString ask_for_file(QWidget* parent, QFileDialog::AcceptMode mode, std::unique_ptr<QFileDialog>* keep) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    set_up_file_dialog(*dialog, mode);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    QString chosen = accepted ? dialog->selectedFiles().value(0) : QString();
    if (keep != nullptr) *keep = std::move(dialog);
    return chosen;
}

}  // namespace tarvolen

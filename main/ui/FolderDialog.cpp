#include "ui/FolderDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QHeaderView>
#include <QLocale>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace tovirel {

namespace {

// The file system model's type and date columns, rewritten: the type names
// come from a provider that Qt's translations miss, the dates from the
// system's locale rather than the program's.
class RussianColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        if (role == Qt::DisplayRole && index.isValid()) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                const QFileInfo info = files->fileInfo(source);
                if (index.column() == kTypeColumn) {
                    if (info.isDir())
                        return QStringLiteral("Папка");
                    return info.suffix().isEmpty()
                               ? QStringLiteral("Файл")
                               : QStringLiteral("Файл \"%1\"").arg(info.suffix());
                }
                if (index.column() == kDateColumn)
                    return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;
};

} // namespace

QString chooseFolder(QWidget *owner, const QString &caption) {
    QFileDialog dialog(owner, caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setProxyModel(new RussianColumns(&dialog));
    // Wide enough for "Компьютер" and a whole day and time: the columns fit
    // their texts instead of cutting them in the middle.
    dialog.resize(std::max(dialog.width(), 680), dialog.height());
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
        for (int column = 1; column < 4; ++column)
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    if (auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({150, 530});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace tovirel

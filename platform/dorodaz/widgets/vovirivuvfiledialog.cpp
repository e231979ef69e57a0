#include "dorodaz/widgets/vovirivuvfiledialog.h"

#include <QFileInfo>
#include <QMessageBox>

QString VOvirivuvFileDialog::getWritableFileName(QWidget* parent, const QString& caption, const QString& dir,
                                                 const QString& filter, QString* selectedFilter,
                                                 QFileDialog::Options options)
{
    QString start = dir;
    for (;;) {
        QString name = QFileDialog::getSaveFileName(parent, caption, start, filter, selectedFilter, options);
        if (name.isEmpty())
            return name;
        const QFileInfo info(name);
        const QFileInfo folder(info.absolutePath());
        if (folder.isDir() && folder.isWritable() && (!info.exists() || info.isWritable()))
            return name;
        QMessageBox::warning(parent, caption, QObject::tr("You cannot save to %1.").arg(info.absolutePath()));
        start = name;
    }
}

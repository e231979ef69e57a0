#pragma once
// The host's save dialog: asks for a file name in a folder the user may write to.

#include <QFileDialog>

class VOvirivuvFileDialog
{
public:
    // The chosen file, or the empty text when the user cancels. A choice in a folder that cannot
    // be written is refused with a message and the dialog opens again.
    static QString getWritableFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selectedFilter, QFileDialog::Options options);
};

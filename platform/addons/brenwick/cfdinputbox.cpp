// The cloud file dialog, over Qt's file dialog: local files and folders only, since this machine
// has no cloud drive of its own. It reads the parameters it understands and reports the
// chosen files; "returnFilePath" also writes the first one as its result "FilePath".

#include "dorodaz/widgets/kcfdinputboxbase.h"

#include <QFileDialog>
#include <QPointer>

namespace {

class KCfdInputBox final : public KCfdInputBoxBase
{
public:
    void init(void*, void*, const QMap<QString, QString>& params, QMap<QString, QString>& results, bool) override
    {
        m_params = params;
        m_results = &results;
    }
    void setPalette(const QPalette& palette) override { m_palette = palette; }
    void setUseSystemFrame(bool) override {}

    int exec(QStringList& files, QWidget* parent, bool openMode, const std::function<void()>& done) override
    {
        QFileDialog dialog(parent, m_params.value(QStringLiteral("Title")),
                           m_params.value(QStringLiteral("InitialDir")), m_params.value(QStringLiteral("Filters")));
        dialog.setPalette(m_palette);
        dialog.setObjectName(QStringLiteral("CloudFileDialog"));
        const bool folders = isOn(QStringLiteral("IsOpenDirDialog"));
        dialog.setAcceptMode(openMode ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        if (folders)
            dialog.setFileMode(QFileDialog::Directory);
        else if (openMode)
            dialog.setFileMode(isOn(QStringLiteral("AllowMultiSel")) ? QFileDialog::ExistingFiles
                                                                     : QFileDialog::ExistingFile);
        if (!openMode) {
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !isOn(QStringLiteral("IsConfirmOverwrite")));
            const QString name = m_params.value(QStringLiteral("InitialName"));
            if (!name.isEmpty())
                dialog.selectFile(name);
        }
        const QString confirm = m_params.value(QStringLiteral("ConfirmButton"));
        if (!confirm.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, confirm);
        const int result = dialog.exec();
        if (result == QDialog::Accepted) {
            files = dialog.selectedFiles();
            if (m_results && isOn(QStringLiteral("returnFilePath")) && !files.isEmpty())
                m_results->insert(QStringLiteral("FilePath"), files.front());
        }
        if (m_results)
            m_results->insert(QStringLiteral("Result"),
                              result == QDialog::Accepted ? QStringLiteral("ok") : QStringLiteral("cancel"));
        if (done)
            done();
        return result;
    }

private:
    bool isOn(const QString& key) const { return m_params.value(key) == QLatin1String("1"); }

    QMap<QString, QString> m_params;
    QMap<QString, QString>* m_results = nullptr;
    QPalette m_palette;
};

} // namespace

extern "C" __attribute__((visibility("default"))) KCfdInputBoxBase* CreateCfdInputBoxProxy()
{
    return new KCfdInputBox;
}

/*
 * Gives the system locale's name, with dashes for Bcp47, and a text naming kernel and processor.
 */
#include "qmr/i18n.h"
#include "qmr/info.h"

#include <QLocale>
#include <QSysInfo>

namespace qmr {

QString i18n::language(LangFormat format, bool useCache)
{
    // Set at the first call; a later locale change shows only without `useCache`.
    static const QString cached = QLocale::system().name();
    QString name = useCache ? cached : QLocale::system().name();
    if (format == Bcp47)
        return QString(name).replace(QLatin1Char('_'), QLatin1Char('-'));
    return name;
}

QString info::platform() { return QSysInfo::kernelType() + QLatin1Char('-') + QSysInfo::currentCpuArchitecture(); }

} // namespace qmr

/*
 * Tells whether a class id is on the configured filter list, comparing its text form regardless of
 * case; a missing list matches nothing.
 */
#include "qmr/comfilter.h"
#include "qmr/kcmc.h"

#include "win32/com.h"

namespace qmr {

bool _ClsidInFilterList(const CLSID& clsid, bool)
{
    const QString id = win32::com::clsidText(clsid);
    const QStringList listed = kcmc::value(QStringLiteral("com"), QStringLiteral("filterList"), nullptr).toStringList();
    for (const QString& entry : listed) {
        if (entry.compare(id, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace qmr

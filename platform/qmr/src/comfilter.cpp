#include "qmr/comfilter.h"
#include "qmr/kcmc.h"

#include <QUuid>

namespace qmr {

bool _ClsidInFilterList(const CLSID& clsid, bool forCreation)
{
    if (!forCreation)
        return false;
    const QUuid wanted(clsid.Data1, clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2],
                       clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    const QStringList listed =
        kcmc::value(QStringLiteral("comFilter"), QStringLiteral("clsids"), nullptr).toStringList();
    for (const QString& text : listed) {
        if (QUuid(text) == wanted)
            return true;
    }
    return false;
}

} // namespace qmr

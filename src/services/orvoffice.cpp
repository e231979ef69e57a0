#include "services/orvoffice.h"

#include "corvel/username.h"
#include "dorodaz/usagedetail.h"
#include "qmr/dirs.h"
#include "qmr/runtime.h"
#include "win32/text.h"

#include <QHostInfo>

namespace {

// Asked once for the process, also when it is empty.
QString computerName()
{
    static const QString name = QHostInfo::localHostName();
    return name;
}

// Asked again for as long as the system gives no name.
QString systemUserName()
{
    static QString name;
    if (name.isEmpty())
        name = win32::toQString(_XGetOSUserName());
    return name;
}

QString installRoot() { return qmr::dirs::officeInstallRoot(); }

} // namespace

void KJsApiOrvoffice::registerMethods(const CallerContext*, MemberList& list)
{
    using T = KJsApiOrvoffice;
    MemberRegistrar<T>(list)
        .method<&T::text<&KDcInfoCDetail::getVersion>>(u"getOrvVersion")
        .method<&T::text<&qmr::appName>>(u"getApplicationName")
        .method<&T::text<&KDcInfoCDetail::getGuid>>(u"getGuid")
        .method<&T::text<&KDcInfoCDetail::getUuid>>(u"getUuid")
        .method<&T::text<&KDcInfoCDetail::getHdid3>>(u"getHdid")
        .method<&T::text<&KDcInfoCDetail::getMC>>(u"getChannel")
        .method<&T::text<&computerName>>(u"getComputerName")
        .method<&T::text<&systemUserName>>(u"getSystemUserName")
        .method<&T::text<&installRoot>>(u"getOrvofficeInstallPath")
        .method<&T::getCurrentOrvDpi>(u"getCurrentOrvDpi");
}

HRESULT KJsApiOrvoffice::getCurrentOrvDpi(MemberCall& call)
{
    return call.succeed(KJSVariant::fromDouble(qmr::dpiScaled()));
}

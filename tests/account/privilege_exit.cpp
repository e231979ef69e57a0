// A host process that uses the Privilege object, with a request still pending, and then ends as
// the host does: the page, the script core and the application go, then the statics. It must
// end with status 0 and nothing freed twice.

#include "fakeaccountsdk.h"
#include "scriptpage.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        QApplication app(argc, argv);
        FakeAccountSdk sdk;
        ScriptPage page;
        const QJsonValue privilege = page.get(page.bind("Account"), "Privilege");
        const QJsonValue promise = page.callOn(privilege, "getPrivilegeDetail", {QJsonObject{{"privilege_ids", "p1"}}});
        if (!promise.isObject())
            return 3;
    }
    return 0;
}

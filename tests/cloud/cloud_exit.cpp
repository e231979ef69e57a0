// A host process that quits with cloud requests in flight: an upload on its way, a kit request,
// an adapter request, a CloudDoc request and a sync folder's function waiting. The page, the
// script core, the services and the application go, then the statics. It must end with status 0,
// nothing freed twice and nothing left behind.

#include "account/fakeaccountsdk.h"
#include "dorodaz/cloud/localcloud.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "scriptpage.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        QApplication app(argc, argv);
        FakeAccountSdk sdk;
        sdk.account.loggedIn = true;
        sdk.account.user.userId = "u-1";
        KPluginManager plugins;
        plugins.addSearchFolder(DZ_ADDONS_DIR);
        KCoreApplication::setPluginMgr(&plugins);
        ScriptPage page;
        dorodaz::KLocalCloudService service;
        KCoreApplication::setCloudSvrProxy(&service);

        QTemporaryDir local;
        QFile large(local.filePath("large.bin"));
        large.open(QIODevice::WriteOnly);
        large.write(QByteArray(32 * 1024 * 1024, 'x'));
        large.close();
        const QJsonValue task = page.call("CloudDoc.createUploadFileTask",
                                          {QJsonObject{{"filePath", large.fileName()}, {"businessSource", "exit"}}})
                                    .toObject()
                                    .value("data");
        const auto started = page.function();
        page.callOn(task, "addEventListener", {"cloud.upload.started", started});
        if (page.callOn(task, "start") != ok())
            return 3;
        if (!ScriptPage::waitFor([&] { return !page.calls(started).empty(); }))
            return 4;
        page.callOn(page.get(page.bind("CloudDoc"), "Ombrelapi"), "commonRequest",
                    {QJsonObject{{"hostNode", "h"},
                                 {"authType", 0},
                                 {"contextType", "c"},
                                 {"apiAndParam", "/a"},
                                 {"reqBody", QJsonObject()},
                                 {"reqType", 0},
                                 {"reqKey", "k"},
                                 {"reqTime", 0}}});
        page.call("CloudAdapter.commonRequest",
                  {QJsonObject{{"uri", "u"}, {"params", QJsonObject{{"a", 1}}}}, page.function()});
        page.call("CloudDoc.getDefaultWorkSpace");
        page.call("SyncFolder.scanFolder", {QJsonObject{{"folderPath", local.path()}}, page.function()});
        emit app.aboutToQuit({});
        KCoreApplication::setCloudSvrProxy(nullptr);
        KCoreApplication::setPluginMgr(nullptr);
    }
    return 0;
}

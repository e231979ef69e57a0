#pragma once
// ZuvEvazedazo.PluginManager and its Plugin child: a page finds a plug-in of the host, loads it
// with its steps reported to a callback, and reads its properties and paths.

#include "framework/jsobject.h"

#include "dorodaz/plugins/kplugin.h"

#include <QPointer>

class KJsApiPluginManager : public KJCExtendJsObj<KJsApiPluginManager>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.PluginManager";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT getPlugin(MemberCall& call);
};

class KJsApiPlugin : public KJCExtendJsObj<KJsApiPlugin>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.PluginManager.Plugin";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList& list);
    // The creation argument is the host's plug-in itself.
    void initialize() override;

    HRESULT load(MemberCall& call);
    HRESULT getProp(MemberCall& call);
    HRESULT resourceFilePath(MemberCall& call);
    HRESULT frameworkFilePath(MemberCall& call);

private:
    HRESULT filePath(MemberCall& call, QString (KPlugin::*resolve)(const QString&) const);

    QPointer<KPlugin> m_plugin; // never owned; cleared when the plug-in goes
};

// Relays the steps of one pending load to the page's callback, and goes when the load ends.
class KApiPluginHandle : public QObject
{
public:
    KApiPluginHandle();
    ~KApiPluginHandle() override;
    // The load's state; 4 without a plug-in. The handle stays only for a load that pends.
    int load(KPlugin* plugin, quint32 option, quint32 mode, const CallerContext& caller, const KJSVariant& callback);

private:
    void onLoadProgress(qint64 totalBytes, qint64 receivedBytes);
    void onLoadFinished(KPlugin* plugin, const char* step);
    void notifyStep(const QVariantMap& step);

    CallerContext m_caller{-1, -1};
    KJSVariant m_callback;
};

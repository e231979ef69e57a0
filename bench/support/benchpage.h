#pragma once
// The script core with the library's objects, as the host sets it up, and one page on it: what a
// benchmark that calls members as a page would starts from.

#include "dorodaz/script/scriptcore.h"
#include "framework/entry/factories.h"

#include <QMap>

class KBenchCore
{
public:
    // The page posts what it is sent through `transport`.
    explicit KBenchCore(dorodaz::IPageTransport* transport)
    {
        QMap<QString, JsApiObjFactory> factories;
        for (const FactoryEntry& entry : objectFactories())
            factories.insert(QLatin1String(entry.key), entry.factory);
        m_core.setFactories(factories);
        dorodaz::SetTBXJSCore(&m_core);
        m_browser = m_core.openPage({QStringLiteral("bench-view"), nullptr, {}, 1}, transport);
    }
    ~KBenchCore()
    {
        m_core.closePage(m_browser);
        dorodaz::SetTBXJSCore(nullptr);
    }
    KBenchCore(const KBenchCore&) = delete;
    KBenchCore& operator=(const KBenchCore&) = delete;

    // A request of the page, answered.
    QByteArray handle(const QByteArray& request) { return m_core.handleMessage(m_browser, request); }

private:
    dorodaz::KScriptCore m_core;
    std::int32_t m_browser = 0;
};

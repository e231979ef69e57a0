#pragma once
// ZuvEvazedazo.StratelConfig: the suite's remote switches and configuration data. Changes and
// reads answer at once and, given a function, call it once more when the host reports.

#include "framework/jsobject.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

class KStratelApiCallback;

// Deletes each report's carrier once it has reported.
class KStratelApiHandler : public QObject
{
    Q_OBJECT
public:
    bool setAuthSwitch(const QString& key, bool status, const CallerContext& context, const KJSVariant& callback);
    QJsonObject getConfigData(const QString& key, QMap<QString, QString>& extra, const CallerContext& context,
                              const KJSVariant& callback);
    bool setConfigData(const QString& key, const QString& version, const QJsonObject& data,
                       QMap<QString, QString>& extra, const CallerContext& context, const KJSVariant& callback);

public slots:
    void onCallbackFinished(KStratelApiCallback* callback);

private:
    // The receiver for one report, or null when the page gave no function.
    KStratelApiCallback* receiver(std::uint32_t type, const QString& key, const CallerContext& context,
                                  const KJSVariant& callback);
};

// Carries one request's report to the page's function.
class KStratelApiCallback : public QObject
{
    Q_OBJECT
public:
    enum Type : std::uint32_t { SwitchChange = 1, ConfigRead = 2, ConfigWrite = 3 };
    KStratelApiCallback(std::uint32_t type, QString configKey, const CallerContext& context,
                        const KJSVariant& callback);

signals:
    void sigCallbackFinish(KStratelApiCallback* self);

public slots:
    void setAuthSwitchFinished(bool ok);
    void getConfigDataFinished(int code, const QJsonObject& data);
    void setConfigDataFinished(int code);

private:
    void finish(std::int32_t code, const QString& data);

    std::uint32_t m_type;
    QString m_configKey;
    CallerContext m_context;
    KJSVariant m_callback;
};

class KJsApiStratelConfig : public KJCExtendJsObj<KJsApiStratelConfig>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.StratelConfig";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT getAuthSwitch(MemberCall& call);
    HRESULT setAuthSwitch(MemberCall& call);
    HRESULT getConfigData(MemberCall& call);
    HRESULT setConfigData(MemberCall& call);

private:
    KStratelApiHandler& apiHandler();

    std::unique_ptr<KStratelApiHandler> m_handler;
};

// Every key of an object with its value read as text, in key order; empty for no object.
QMap<QString, QString> jsObjectToStringMap(KJSVariant& value);

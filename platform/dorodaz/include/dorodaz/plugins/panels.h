#pragma once
// The side panels of this machine, as plug-in instances: each answers every map it is sent with
// the same map, marked as coming from the panel.

#include <QObject>
#include <QVariantMap>

namespace dorodaz {

// The document chat panel, instance "korvaidocschatpanel".
class KDocsChatPanel final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* instanceName = "korvaidocschatpanel";
    using QObject::QObject;
    Q_INVOKABLE void qaNotify(const QVariantMap& message);
signals:
    void sig_panelNotify(const QVariantMap& message);
};

// The contract manager panel, instance "KContractMgrCommand". A page hears only the answers that
// carry its own view id, so the answer keeps the "viewId" it was sent.
class KContractPanel final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* instanceName = "KContractMgrCommand";
    using QObject::QObject;
    Q_INVOKABLE void handlePanelNotify(const QVariantMap& message);
signals:
    void sig_notifyToPanel(const QVariantMap& message);
};

} // namespace dorodaz

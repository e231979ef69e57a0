#pragma once
// ZuvEvazedazo.Skin: the application's skin, its colours, gradients, hints and icons, and the
// event "skinchangeevent" to every page when the skin changes.

#include "framework/events.h"

#include <QColor>
#include <QGradient>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class KThemeLoader;

// Turns the host's skin-change signal into the script event. One serves every page.
class KSkinEventHandle final : public QObject
{
    Q_OBJECT
public:
    KSkinEventHandle(QObject* parent, IKJSExtentionApiEvent* center);

public slots:
    void onSkinChanged();

private:
    IKJSExtentionApiEvent* m_center;
};

enum class ThemeValueKind { Other = -1, Color = 0, Hint = 1, Gradient = 2 };

class KJsApiSkin : public KJCExtendJsEventObj<KJsApiSkin>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Skin";
    void registerMethods(const CallerContext*, MemberList& list);
    void initialize() override;

    HRESULT addSkinChangeListener(MemberCall& call);
    HRESULT removeSkinChangeListener(MemberCall& call);
    HRESULT getCurrentSkinName(MemberCall& call);
    HRESULT switchSkin(MemberCall& call);
    template <ThemeValueKind Kind> HRESULT getSkinConfigOfKind(MemberCall& call);
    HRESULT getSkinConfig(MemberCall& call);
    HRESULT getFileTypeIconInfo(MemberCall& call);
    HRESULT getSkinIconPathInfo(MemberCall& call);

private:
    // The walk of the four configuration members; `kind` is none for getSkinConfig, which
    // takes it from each default.
    HRESULT getSkinConfigByKind(MemberCall& call, std::optional<ThemeValueKind> kind);
    KJSVariant resolveThemeValue(const QString& className, const QString& key, const QString& pluginName,
                                 ThemeValueKind kind, const KJSVariant& defaultValue);
    void loadPluginTheme(const QString& pluginName);
    bool ensurePluginThemeLoader(const QString& pluginName, const QString& path);
    QColor pluginThemeColor(const QString& className, const QString& key, const QString& pluginName,
                            const QColor& fallback) const;
    QGradient pluginThemeGradient(const QString& className, const QString& key, const QString& pluginName,
                                  const QGradient& fallback) const;

    QStringList m_loadedPlugins;
    QMap<QString, KThemeLoader*> m_themeLoaders; // children of the application object
    QPointer<KSkinEventHandle> m_handle;
};

// The pieces of the answers, for the members and their tests.
QString colorToText(const QColor& color, bool spaced = true);
KJSVariant gradientToVariant(const QGradient& gradient);
ThemeValueKind kindOfDefault(const KJSVariant& value);

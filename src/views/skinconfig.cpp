// The skin's configuration members: theme values for the calling page, first from its
// plug-in's own theme file, then from the host's current theme, else the page's default.

#include "dorodaz/application.h"
#include "dorodaz/plugins/kplugin.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "dorodaz/skin/kdrawhelper.h"
#include "dorodaz/skin/kthemeloader.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"
#include "views/skin.h"
#include "win32/text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaEnum>

namespace {

// The plug-in that owns the calling page; empty for other pages.
QString callingPluginName(const CallerContext* caller)
{
    // Any link of this chain may be null, and the name then simply stays empty, so a page without
    // a plug-in and a call without a caller are treated alike.
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSBrowser* page = core && caller ? core->browser(caller->browserId) : nullptr;
    IJSBrowsersGroup* group = page ? page->browsersGroup() : nullptr;
    QString name;
    if (group)
        group->pluginName(&name);
    return name;
}

// Plug-in themes are asked for a class under a name that includes the skin: "Button" under a skin
// called "dark" becomes "Button_dark". The skin name is read anew on each lookup, so a loader kept
// across a skin change is asked for the new skin's entries. The host's theme functions take the
// plain class name instead.
QString classKey(const QString& className)
{
    return QStringLiteral("%1_%2").arg(className, KDrawHelper::getCurrentSkinNameFromTheme());
}

// A negative precision means Qt's default of six significant digits, without trailing zeros: an
// alpha byte of 128 gives 0.501961 and full opacity gives 1.
QString number(double value) { return QString::number(value, 'g', -1); }

// A gradient of no type. Qt leaves a default gradient's spread unset, which a copy would read.
QGradient noGradient()
{
    QGradient gradient;
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

// Finds the key text through QGradient's own meta-object, so QGradient::LinearGradient with "Type"
// gives "LinearGradient". A value the enumeration does not declare gives an empty text.
template <class Enum> QString enumName(const char* enumeration, Enum value)
{
    const QMetaObject& meta = QGradient::staticMetaObject;
    const QMetaEnum e = meta.enumerator(meta.indexOfEnumerator(enumeration));
    return QString::fromLatin1(e.valueToKey(int(value)));
}

KJSVariant pointObject(const QPointF& p)
{
    auto object = makeJsonObject();
    object->setDouble(QStringLiteral("x"), p.x());
    object->setDouble(QStringLiteral("y"), p.y());
    return KJSVariant::adoptUnknown(static_cast<IJSONValue*>(object.detach()));
}

QString defaultText(const KJSVariant& value)
{
    // The conversion to text changes the variant it runs on. It therefore works on a copy, as the
    // caller still needs the default's original type after kindOfDefault has looked at it.
    KJSVariant copy(value);
    return win32::bstrToQString(const_cast<BSTR>(copy.toBstr()));
}

} // namespace

// The colour channels run from 0 to 255 and the alpha from 0 to 1, as in CSS: half-transparent red
// is "rgba(255, 0, 0, 0.501961)". Plain colour answers use the spaced form and gradient stops the
// form without spaces, so the two differ as strings for the same colour.
QString colorToText(const QColor& color, bool spaced)
{
    const QString pattern = spaced ? QStringLiteral("rgba(%1, %2, %3, %4)") : QStringLiteral("rgba(%1,%2,%3,%4)");
    return pattern.arg(QString::number(color.red()), QString::number(color.green()), QString::number(color.blue()),
                       number(color.alphaF()));
}

// Describes a gradient as a script object, with the keys common to every type first and the
// geometry of its own type after them. A gradient of no type gives an object without keys, which
// is why resolveThemeValue tests the type before it calls this.
KJSVariant gradientToVariant(const QGradient& gradient)
{
    auto object = makeJsonObject();
    if (gradient.type() != QGradient::NoGradient) {
        object->setString(QStringLiteral("type"), enumName("Type", gradient.type()));
        object->setString(QStringLiteral("spread"), enumName("Spread", gradient.spread()));
        object->setString(QStringLiteral("coordinateMode"), enumName("CoordinateMode", gradient.coordinateMode()));
        KJSVariantList stops;
        // Qt answers with black at 0 and white at 1 when no stops were set, so a typed gradient
        // still lists stops here.
        for (const QGradientStop& stop : gradient.stops()) {
            auto item = makeJsonObject();
            // A stop without a valid colour keeps its position but has no "color" key.
            if (stop.second.isValid())
                item->setString(QStringLiteral("color"), colorToText(stop.second, false));
            item->setDouble(QStringLiteral("position"), stop.first);
            stops.push_back(KJSVariant::adoptUnknown(static_cast<IJSONValue*>(item.detach())));
        }
        object->setValue(QStringLiteral("stops"), makeArrayVariant(stops));
        // The casts rely on the type just tested. Qt keeps the geometry of every gradient class in
        // the QGradient base, so it survives being passed about as a plain QGradient.
        switch (gradient.type()) {
        case QGradient::LinearGradient: {
            const auto& linear = static_cast<const QLinearGradient&>(gradient);
            object->setValue(QStringLiteral("start"), pointObject(linear.start()));
            object->setValue(QStringLiteral("finalStop"), pointObject(linear.finalStop()));
            break;
        }
        case QGradient::RadialGradient: {
            const auto& radial = static_cast<const QRadialGradient&>(gradient);
            object->setValue(QStringLiteral("center"), pointObject(radial.center()));
            object->setValue(QStringLiteral("focalPoint"), pointObject(radial.focalPoint()));
            object->setDouble(QStringLiteral("radius"), radial.radius());
            break;
        }
        case QGradient::ConicalGradient: {
            // Qt's conical gradient has a centre and an angle but no end point, so "finalStop"
            // repeats the centre.
            const auto& conical = static_cast<const QConicalGradient&>(gradient);
            const KJSVariant center = pointObject(conical.center());
            object->setValue(QStringLiteral("center"), center);
            object->setValue(QStringLiteral("finalStop"), center);
            object->setDouble(QStringLiteral("angle"), conical.angle());
            break;
        }
        default:
            break;
        }
    }
    return KJSVariant::adoptUnknown(static_cast<IJSONValue*>(object.detach()));
}

// Guesses the wanted kind from the page's default. Integers mean a hint; "#FF0000" and
// "RGB(1,2,3)" mean a colour, as case is ignored; "linear-gradient(...)" means a gradient.
// Everything else is Other, including a floating-point 1.5 and a text that starts with
// "radial-gradient".
ThemeValueKind kindOfDefault(const KJSVariant& value)
{
    // The mask drops the array and by-reference flags, so an integer passed by reference still
    // counts as an integer.
    switch (value.vt() & VT_TYPEMASK) {
    case VT_I2:
    case VT_I4:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return ThemeValueKind::Hint;
    default:
        break;
    }
    const QString text = defaultText(value).toLower();
    if (text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1String("rgb")))
        return ThemeValueKind::Color;
    if (text.startsWith(QLatin1String("linear-gradient")))
        return ThemeValueKind::Gradient;
    return ThemeValueKind::Other;
}

template <ThemeValueKind Kind> HRESULT KJsApiSkin::getSkinConfigOfKind(MemberCall& call)
{
    return getSkinConfigByKind(call, Kind);
}
// The template's body is visible only in this source file, so each kind that another file uses
// must be instantiated here. A new kind needs its own line, or the program fails to link.
template HRESULT KJsApiSkin::getSkinConfigOfKind<ThemeValueKind::Color>(MemberCall&);
template HRESULT KJsApiSkin::getSkinConfigOfKind<ThemeValueKind::Hint>(MemberCall&);
template HRESULT KJsApiSkin::getSkinConfigOfKind<ThemeValueKind::Gradient>(MemberCall&);

HRESULT KJsApiSkin::getSkinConfig(MemberCall& call) { return getSkinConfigByKind(call, std::nullopt); }

// The answer mirrors the request: {"config": {"Button": {"text": "#000"}}} comes back as
// {"Button": {"text": ...}} with the resolved value. A missing config fails the call, while an
// empty one gives an empty object.
HRESULT KJsApiSkin::getSkinConfigByKind(MemberCall& call, std::optional<ThemeValueKind> kind)
{
    const QString pluginName = callingPluginName(call.caller());
    const auto request = call.object(0);
    ComPtr<IJSONValue> config;
    if (!request || FAILED(request->getObject(QStringLiteral("config"), config.put())) || !config)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty config json obj"));
    auto answer = makeJsonObject();
    std::vector<QString> classNames;
    config->keys(classNames);
    for (const QString& className : classNames) {
        ComPtr<IJSONValue> attributes;
        // A class whose value is not an object is left out of the answer and does not fail the
        // rest.
        if (FAILED(config->getObject(className, attributes.put())) || !attributes)
            continue;
        auto resolved = makeJsonObject();
        std::vector<QString> keys;
        attributes->keys(keys);
        for (const QString& key : keys) {
            KJSVariant defaultValue;
            attributes->getValue(key, defaultValue);
            // With a fixed kind every key is looked up as that kind. Without one the choice is
            // made for each key, so a single request may mix colours, hints and gradients.
            const ThemeValueKind k = kind ? *kind : kindOfDefault(defaultValue);
            resolved->setValue(key, resolveThemeValue(className, key, pluginName, k, defaultValue));
        }
        answer->setValue(className, KJSVariant::adoptUnknown(static_cast<IJSONValue*>(resolved.detach())));
    }
    return call.succeedObject(static_cast<IJSONValue*>(answer.get()));
}

// Asks the plug-in's theme, then the host's, and falls back on the page's default. A hint is
// answered as an integer, a colour as text and a gradient as an object; a default that stands in
// for anything but a hint is answered as text.
KJSVariant KJsApiSkin::resolveThemeValue(const QString& className, const QString& key, const QString& pluginName,
                                         ThemeValueKind kind, const KJSVariant& defaultValue)
{
    // This has to come first: the lookups below only read m_themeLoaders and never load a file
    // themselves.
    loadPluginTheme(pluginName);
    // An invalid colour marks "not found" on both levels, so the host's theme is asked only when
    // the plug-in has no usable entry. The gradient version uses a gradient of no type in the same
    // way.
    const auto colorOrNone = [&] {
        QColor color = pluginThemeColor(className, key, pluginName, QColor());
        if (!color.isValid())
            color = KDrawHelper::getColorFromTheme(className, key, QColor(), true);
        return color;
    };
    const auto gradientOrNone = [&] {
        QGradient gradient = pluginThemeGradient(className, key, pluginName, noGradient());
        if (gradient.type() == QGradient::NoGradient)
            gradient = KDrawHelper::getGradientFromTheme(className, key, noGradient());
        return gradient;
    };
    switch (kind) {
    case ThemeValueKind::Hint: {
        KJSVariant copy(defaultValue);
        // A default that does not convert to an integer counts as 0.
        const std::int32_t fallback = SUCCEEDED(copy.changeType(VT_I4)) ? copy.variant().lVal : 0;
        if (KThemeLoader* loader = m_themeLoaders.value(pluginName)) {
            bool found = false;
            const int value = loader->themeHint(classKey(className), key, fallback, found);
            if (found && value != fallback)
                return KJSVariant::fromInt(value);
        }
        return KJSVariant::fromInt(KDrawHelper::getHintFromTheme(className, key, fallback));
    }
    case ThemeValueKind::Color: {
        // The requested kind wins, but a theme may define the key as the other one. A page that
        // asks for a colour can thus receive a gradient object, and one that asks for a gradient
        // can receive a colour text.
        if (const QColor color = colorOrNone(); color.isValid())
            return KJSVariant::fromString(colorToText(color));
        if (const QGradient gradient = gradientOrNone(); gradient.type() != QGradient::NoGradient)
            return gradientToVariant(gradient);
        break;
    }
    case ThemeValueKind::Gradient: {
        if (const QGradient gradient = gradientOrNone(); gradient.type() != QGradient::NoGradient)
            return gradientToVariant(gradient);
        if (const QColor color = colorOrNone(); color.isValid())
            return KJSVariant::fromString(colorToText(color));
        break;
    }
    case ThemeValueKind::Other:
        break;
    }
    // Reached for kind Other and when neither theme knows the key.
    return KJSVariant::fromString(defaultText(defaultValue));
}

QColor KJsApiSkin::pluginThemeColor(const QString& className, const QString& key, const QString& pluginName,
                                    const QColor& fallback) const
{
    // value() gives null for a plug-in without a loader and, unlike operator[], adds no entry to
    // the map.
    const KThemeLoader* loader = m_themeLoaders.value(pluginName);
    if (!loader)
        return fallback;
    bool found = false;
    const QColor color = loader->themeColor(classKey(className), key, fallback, found, true);
    return found ? color : fallback;
}

QGradient KJsApiSkin::pluginThemeGradient(const QString& className, const QString& key, const QString& pluginName,
                                          const QGradient& fallback) const
{
    const KThemeLoader* loader = m_themeLoaders.value(pluginName);
    if (!loader)
        return fallback;
    bool found = false;
    // The fallback goes through the loader and may be copied there, so callers pass one with its
    // spread set, as noGradient does.
    const QGradient gradient = loader->themeGradient(classKey(className), key, fallback, found);
    return found ? gradient : fallback;
}

void KJsApiSkin::loadPluginTheme(const QString& pluginName)
{
    // Each name is tried once in the life of this object, whatever the outcome. The empty name of
    // pages outside any plug-in passes through here as well.
    if (m_loadedPlugins.contains(pluginName))
        return;
    // The theme file lies in the plug-in's own folder, wherever the host found the plug-in.
    KPluginManager* manager = KPluginManager::getInstance();
    const KPlugin* plugin = manager ? manager->getPlugin(pluginName) : nullptr;
    if (plugin && !plugin->localPath().isEmpty())
        ensurePluginThemeLoader(pluginName, plugin->localPath() + QStringLiteral("/custom.mvx"));
    // The name is recorded even if no plug-in or theme file was found, which spares later lookups
    // the search. A theme file that appears afterwards is not picked up by this object.
    m_loadedPlugins.append(pluginName);
}

bool KJsApiSkin::ensurePluginThemeLoader(const QString& pluginName, const QString& path)
{
    // Tested before the map is touched, so a missing file leaves no null loader behind.
    if (!QFileInfo::exists(path))
        return false;
    // A reference to the map's own slot: assigning the new loader below also stores it, and a
    // loader already there is set up again instead of being replaced.
    KThemeLoader*& loader = m_themeLoaders[pluginName];
    if (!loader)
        loader = new KThemeLoader(QCoreApplication::instance());
    loader->setupXml(path, {}, false, false);
    return true;
}

#include "views/skin.h"

#include "dorodaz/skin/kdrawhelper.h"
#include "dorodaz/skin/kskin.h"
#include "dorodaz/skin/kthemeloader.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <QCoreApplication>

namespace {
const QString kSkinChangeEvent = QStringLiteral("skinchangeevent");
}

KSkinEventHandle::KSkinEventHandle(QObject* parent, IKJSExtentionApiEvent* center) : QObject(parent), m_center(center)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A cloud skin, when the host publishes one, speaks for the skin.
    if (auto* cloud = app->property("OrvCloudSkinInstance").value<QObject*>()) {
        connect(cloud, SIGNAL(skinChanged()), this, SLOT(onSkinChanged()));
        return;
    }
    if (auto* skin = app->findChild<KSkin*>(QString()))
        connect(skin, &KLiteSkin::skinChanged, this, &KSkinEventHandle::onSkinChanged);
}

void KSkinEventHandle::onSkinChanged()
{
    if (!m_center)
        return;
    const KJSVariantList none;
    const CallerContext everyPage = CallerContext::allPages();
    m_center->dispatchEvent(kSkinChangeEvent, &everyPage, &none);
}

void KJsApiSkin::registerMethods(const CallerContext*, MemberList& list)
{
    using namespace param;
    constexpr MemberFlags none{0};
    using S = KJsApiSkin;
    MemberRegistrar<S>(list)
        .method<&S::addSkinChangeListener>(u"addSkinChangeListener", {unknown})
        .method<&S::removeSkinChangeListener>(u"removeSkinChangeListener", {unknown})
        .method<&S::getCurrentSkinName>(u"getCurrentSkinName", {}, none)
        .method<&S::switchSkin>(u"switchSkin", {text}, none)
        .method<&S::getSkinConfigOfKind<ThemeValueKind::Hint>>(u"getSkinHintConfig", {object}, none)
        .method<&S::getSkinConfigOfKind<ThemeValueKind::Gradient>>(u"getSkinGradientConfig", {object}, none)
        .method<&S::getSkinConfigOfKind<ThemeValueKind::Color>>(u"getSkinColorConfig", {object}, none)
        .method<&S::getSkinConfig>(u"getSkinConfig", {object}, none)
        .method<&S::getFileTypeIconInfo>(u"getFileTypeIconInfo", {object}, none)
        .method<&S::getSkinIconPathInfo>(u"getSkinIconPathInfo", {object}, none);
}

void KJsApiSkin::initialize()
{
    // Every page binds the one object; one handle tells each change once.
    if (!m_handle)
        m_handle = new KSkinEventHandle(QCoreApplication::instance(), eventCenter());
}

HRESULT KJsApiSkin::addSkinChangeListener(MemberCall& call)
{
    if (IKJSExtentionApiEvent* center = eventCenter())
        center->addEventListener(kSkinChangeEvent, call.caller(), &call.arg(0), call.extra());
    return call.succeed();
}

HRESULT KJsApiSkin::removeSkinChangeListener(MemberCall& call)
{
    if (IKJSExtentionApiEvent* center = eventCenter())
        center->removeEventListener(kSkinChangeEvent, call.caller(), &call.arg(0), call.extra());
    return call.succeed();
}

HRESULT KJsApiSkin::getCurrentSkinName(MemberCall& call)
{
    return call.succeed(variantFromQVariant(KDrawHelper::getCurrentSkinNameFromTheme()));
}

HRESULT KJsApiSkin::switchSkin(MemberCall& call)
{
    const QString name = call.text(0);
    if (name.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty skin name param"));
    QCoreApplication* app = QCoreApplication::instance();
    KSkin* skin = app ? app->findChild<KSkin*>(QString()) : nullptr;
    if (!skin)
        return call.fail(ErrorCode::Failed, QStringLiteral("skin is nullptr"));
    // A choice the profile could not keep is no switch: the skin drawn so far stays.
    if (!skin->setUserUsingSkin(skin->getUserId(), name, {QStringLiteral("orvoffice")}) ||
        !skin->applySkin(name, false))
        return call.fail(ErrorCode::Failed, QStringLiteral("switch skin failed"));
    if (!skin->addCurrentUserSkinHistory(name))
        return call.fail(ErrorCode::Failed, QStringLiteral("switch skin failed"));
    return call.succeed();
}

/*
 * Shows one of two guide popups by calling functions exported from an add-on library that is
 * loaded on first use. Each member passes its own static library object and a symbol name to
 * addOnExport, then calls the result if there is one; the page is told of success whether or not a
 * popup could be shown.
 */
#include "account/tastenewpage.h"

#include "qmr/deruz/klibrary.h"

namespace {

const QString kAddOn = QStringLiteral("addons/pexmoor/pexmoor.dll");

// The add-on, loaded by the library object of one member; while loading fails, every call
// tries again.
QFunctionPointer addOnExport(qmr::deruz::KLibrary& library, const char* symbol)
{
    if (!library.isLoaded()) {
        library.setFileName(kAddOn);
        library.loadFramework();
    }
    return library.resolve(symbol);
}

} // namespace

void KJsApiTasteNewPage::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiTasteNewPage>(list)
        .method<&KJsApiTasteNewPage::notifyClientTasteNewEntryGuidePopup>(u"notifyClientTasteNewEntryGuidePopup",
                                                                          {param::object})
        .method<&KJsApiTasteNewPage::notifyClientAppMarketGuidePopup>(u"notifyClientAppMarketGuidePopup");
}

HRESULT KJsApiTasteNewPage::notifyClientAppMarketGuidePopup(MemberCall& call)
{
    // Static, so the loaded state outlives the call and later calls go straight to resolving the
    // symbol.
    static qmr::deruz::KLibrary library;
    using Popup = void (*)();
    // The cast checks nothing: Popup must match the signature of the exported function.
    if (const auto popup = reinterpret_cast<Popup>(addOnExport(library, "PopupAppMarketGuideWidget")))
        popup();
    return call.succeed();
}

HRESULT KJsApiTasteNewPage::notifyClientTasteNewEntryGuidePopup(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    // A missing source is no error; the default, an empty string, goes to the popup.
    const QString source = options->getString(QStringLiteral("source"), QString());
    static qmr::deruz::KLibrary library;
    using Popup = void (*)(const QString&);
    if (const auto popup = reinterpret_cast<Popup>(addOnExport(library, "PopupTasteNewEntryGuideWidget")))
        popup(source);
    return call.succeed();
}

/*
 * Lets scripts control one view: its shell window, the web widget inside it and the listeners for
 * its events. initialize turns the view id into the two pointers on which the other members work,
 * and each of them fails the call when its target is missing. Sizes and positions from a page are
 * scaled by the screen's dpi factor, and those answered to it are divided by that factor.
 * Listeners are kept in a handle shared by view id, not in this object.
 */
#include "views/webview.h"

#include "dorodaz/skin/kdrawhelper.h"
#include "dorodaz/widgets/klitestyle.h"
#include "values/conversions.h"
#include "win32/text.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QMap>
#include <QMetaMethod>

namespace {

const QString kNoShell = QStringLiteral("empty webshellwidget");
const QString kNoWidget = QStringLiteral("empty webwidget");
const QString kWrongParameters = QStringLiteral("wrong parameters.");

// Named arrays rather than literals, because shellSizeLimit takes them as template arguments and
// C++ does not accept a string literal there.
constexpr char kMinW[] = "minw";
constexpr char kMinH[] = "minh";
constexpr char kMaxW[] = "maxw";
constexpr char kMaxH[] = "maxh";

// Turns device pixels into the page's units and drops the fraction: at a factor of 1.5, 1200 gives
// 800 and 101 gives 67. A factor of zero or less returns the value as it is, which also avoids a
// division by zero.
int unscaled(int value)
{
    const double scale = KLiteStyle::dpi();
    return scale > 0 ? int(value / scale) : value;
}

// The cast drops the fraction, so a value that is scaled and later unscaled can come back one
// smaller.
int scaledSingle(int value) { return int(KLiteStyle::dpiScaled(double(value))); }

// A boolean argument, converted in place; a value that does not convert counts as true when it
// carries anything (an object, a text that names no boolean).
bool flagOf(KJSVariant& arg)
{
    // A true VARIANT_BOOL is -1, not 1, hence the test for non-zero.
    if (arg.vt() == VT_BOOL || SUCCEEDED(arg.changeType(VT_BOOL)))
        return arg.variant().boolVal != 0;
    return arg.variant().llVal != 0;
}

// The attributes Qt has; any other value would index past its tables.
bool isWidgetAttribute(int value) { return value >= 0 && value < Qt::WA_AttributeCount; }

} // namespace

// Binds the script names to the members. Many of them are instances of a few templates that take
// the Qt or widget method as a template argument; they are instantiated from this list, so the
// template bodies have to stay in this source file.
void KJsApiWebview::registerMethods(const CallerContext*, MemberList& list)
{
    using namespace param;
    using K = ViewEventKind;
    using W = KJsApiWebview;
    MemberRegistrar<W>(list)
        .method<&W::listener<K::Hide, true>>(u"addHideListener", {unknown})
        .method<&W::listener<K::Hide, false>>(u"removeHideListener")
        .method<&W::listener<K::Destroy, true>>(u"addDestroyListener", {unknown})
        .method<&W::listener<K::Destroy, false>>(u"removeDestroyListener")
        .method<&W::listener<K::Show, true>>(u"addShowListener", {unknown})
        .method<&W::listener<K::Show, false>>(u"removeShowListener")
        .method<&W::listener<K::Close, true>>(u"addCloseListener", {unknown})
        .method<&W::listener<K::Close, false>>(u"removeCloseListener")
        .method<&W::listener<K::WindowActivate, true>>(u"addWindowActivateStateListener", {unknown})
        .method<&W::listener<K::WindowActivate, false>>(u"removeWindowActivateStateListener")
        .method<&W::listener<K::Resize, true>>(u"addResizeListener", {unknown})
        .method<&W::listener<K::Resize, false>>(u"removeResizeListener")
        .method<&W::listener<K::DragEnter, true>>(u"addDragEnterListener", {unknown})
        .method<&W::listener<K::DragEnter, false>>(u"removeDragEnterListener")
        .method<&W::listener<K::WebviewEvent, true>>(u"addWebviewEventListener", {unknown})
        .method<&W::listener<K::WebviewEvent, false>>(u"removeWebviewEventListener")
        .method<&W::destroy>(u"destroy")
        .method<&W::show>(u"show")
        .method<&W::shellAction<&QWidget::hide>>(u"hide")
        .method<&W::takeFocus>(u"takeFocus")
        .method<&W::setMode>(u"setMode", {boolean})
        .method<&W::widgetFlag<&KJsApiWebWidget::setResizeable>>(u"setResizeable", {boolean})
        .method<&W::setWindowTitle>(u"setWindowTitle", {text})
        .method<&W::setWindowBackgroundColor>(u"setWindowBackgroundColor", {object})
        .method<&W::setEnableStayOnTop>(u"setEnableStayOnTop", {boolean})
        .method<&W::getSize>(u"getSize")
        .method<&W::getScreenNumber>(u"getScreenNumber")
        .method<&W::shellState<&QWidget::isMaximized>>(u"isMaximize")
        .method<&W::shellState<&QWidget::isMinimized>>(u"isMinimize")
        .method<&W::shellState<&QWidget::isFullScreen>>(u"isFullScreen")
        .method<&W::setWindowFlags>(u"setWindowFlags", {array})
        .method<&W::setWindowFlag>(u"setWindowFlag", {object})
        .method<&W::setAttribute>(u"setAttribute", {object})
        .method<&W::setRoundFillColor>(u"setRoundFillColor", {object})
        .method<&W::widgetFlag<&KJsApiWebWidget::setDisableScrollBar>>(u"setDisableScrollBar", {boolean})
        .method<&W::widgetFlag<&KJsApiWebWidget::setDisableXScrollBar>>(u"setDisableXScrollBar", {boolean})
        .method<&W::widgetFlag<&KJsApiWebWidget::setDisableYScrollBar>>(u"setDisableYScrollBar", {boolean})
        .method<&W::getGeometry>(u"getGeometry")
        .method<&W::setGeometry>(u"setGeometry", {object})
        .method<&W::setSize>(u"setSize", {object})
        .method<&W::widgetArea<&KJsApiWebWidget::addDragArea>>(u"setDragArea", {object})
        .method<&W::widgetAction<&KJsApiWebWidget::clearDragArea>>(u"clearDragArea")
        .method<&W::widgetArea<&KJsApiWebWidget::addBlackDragArea>>(u"setBlackDragArea", {object})
        .method<&W::widgetAction<&KJsApiWebWidget::clearBlackDragArea>>(u"clearBlackDragArea")
        .method<&W::shellAction<&QWidget::showMaximized>>(u"setMaximize")
        .method<&W::shellAction<&QWidget::showMinimized>>(u"setMinimize")
        .method<&W::shellAction<&QWidget::showNormal>>(u"setRestore")
        .method<&W::shellAction<&QWidget::showFullScreen>>(u"setFullScreen")
        .method<&W::shellSizeLimit<&QWidget::setMinimumSize, kMinW, kMinH>>(u"setMinimumSize", {object})
        .method<&W::shellSizeLimit<&QWidget::setMaximumSize, kMaxW, kMaxH>>(u"setMaximumSize", {object})
        .method<&W::shellLimit<&QWidget::setMinimumWidth>>(u"setMinimumWidth", {integer})
        .method<&W::shellLimit<&QWidget::setMinimumHeight>>(u"setMinimumHeight", {integer})
        .method<&W::shellLimit<&QWidget::setMaximumWidth>>(u"setMaximumWidth", {integer})
        .method<&W::shellLimit<&QWidget::setMaximumHeight>>(u"setMaximumHeight", {integer})
        .method<&W::getID>(u"getID")
        .method<&W::widgetAction<&KJsApiWebWidget::pageReady>>(u"pageReady")
        .method<&W::widgetFlag<&KJsApiWebWidget::enableDragEnter>>(u"setDragEnterEnable", {boolean})
        .method<&W::invokeGeneralMethod>(u"invokeGeneralMethod", {object})
        .method<&W::invokeGeneralMethodAsync>(u"invokeGeneralMethodAsync", {object});
}

// Takes the view id from the creation argument or, without one, from the page that is creating the
// object, so a page can address its own view without knowing its id.
void KJsApiWebview::initialize()
{
    if (const auto* arg = static_cast<const KJSVariant*>(creationArg())) {
        KJSVariant copy(*arg); // read without changing the host's value
        if (const OLECHAR* text = copy.toBstr())
            m_viewId = win32::bstrToQString(const_cast<BSTR>(text)); // whole: "a\0b" names no view "a"
    }
    if (m_viewId.isEmpty()) {
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        const CallerContext* caller = core ? core->currentCallerContext() : nullptr;
        IJSBrowser* page = caller ? core->browser(caller->browserId) : nullptr;
        // Without a calling page both pointers stay unset, and the members then fail with the
        // "empty" messages.
        if (!page)
            return;
        page->appId(&m_viewId);
    }
    // The widget may exist without a shell window, so the members test the two pointers
    // separately.
    m_widget = dorodaz::GetWebWidget(m_viewId);
    if (m_widget)
        m_shell = m_widget->shellWidget();
}

HRESULT KJsApiWebview::noShell(MemberCall& call) { return call.fail(ErrorCode::Failed, kNoShell); }
HRESULT KJsApiWebview::noWidget(MemberCall& call) { return call.fail(ErrorCode::Failed, kNoWidget); }

// One handle per view id, shared by all objects of this class through the static map and created
// at first use. It belongs to the application object, so it outlives the script object that asked
// for it. The QPointer turns null once Qt has deleted the handle, which listener checks.
QPointer<KJsApiViewEventHandle> KJsApiWebview::viewEventHandle(const QString& viewId)
{
    static QMap<QString, QPointer<KJsApiViewEventHandle>> handles;
    auto it = handles.find(viewId);
    if (it == handles.end())
        it = handles.insert(viewId, new KJsApiViewEventHandle(QCoreApplication::instance()));
    return it.value();
}

// One body serves all sixteen listener members, with the kind and the direction fixed at compile
// time. The target is checked before the handle is called, so a missing window fails the call and
// no function is stored.
template <ViewEventKind Kind, bool Add> HRESULT KJsApiWebview::listener(MemberCall& call)
{
    const QPointer<KJsApiViewEventHandle> handle = viewEventHandle(m_viewId);
    if (!handle)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty handle."));
    if constexpr (comesFromShell(Kind)) {
        if (!m_shell)
            return noShell(call);
    } else if (!m_widget) {
        return noWidget(call);
    }
    return Add ? handle->addListener(Kind, m_widget, call) : handle->removeListener(Kind, m_widget, call);
}

HRESULT KJsApiWebview::destroy(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    // Only the view closes: a view that is its own window takes the window with it, and one inside
    // another's window, as a tab is, leaves that window open, also once the view has gone.
    if (!m_widget)
        return noWidget(call);
    // Must be set before close(), which otherwise only hides the widget. Qt deletes it later from
    // the event loop, so the widget is still valid while this call finishes.
    m_widget->setAttribute(Qt::WA_DeleteOnClose, true);
    m_widget->close();
    return call.succeed();
}

HRESULT KJsApiWebview::show(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    m_widget->beforeShow();
    m_widget->show();
    return call.succeed();
}

// A Qt widget gets keyboard input only while its window is active, so the window is activated
// first and the widget takes the focus second.
HRESULT KJsApiWebview::takeFocus(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    if (!m_shell)
        return noShell(call);
    m_shell->activateWindow();
    m_widget->takeFocus();
    return call.succeed();
}

HRESULT KJsApiWebview::setMode(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    // Application-modal blocks input to the application's other windows. Qt applies a change of
    // modality the next time the window is shown, not while it is visible.
    m_shell->setWindowModality(flagOf(call.arg(0)) ? Qt::ApplicationModal : Qt::NonModal);
    return call.succeed();
}

HRESULT KJsApiWebview::setWindowTitle(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    m_shell->setWindowTitle(call.text(0));
    return call.succeed();
}

HRESULT KJsApiWebview::setEnableStayOnTop(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    // setWindowFlags replaces the whole set, so the present flags are read first and only the one
    // bit is changed. Qt hides a window when its flags are set this way, until it is shown again.
    Qt::WindowFlags flags = m_shell->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, flagOf(call.arg(0)));
    m_shell->setWindowFlags(flags);
    return call.succeed();
}

// The size of the web widget, not of the window around it, in the page's units.
HRESULT KJsApiWebview::getSize(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    return call.succeed(QVariantMap{{QStringLiteral("w"), unscaled(m_widget->width())},
                                    {QStringLiteral("h"), unscaled(m_widget->height())}});
}

HRESULT KJsApiWebview::getScreenNumber(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    // QDesktopWidget needs a full QApplication. The cast gives null for a plain QCoreApplication
    // or none at all, and the call then fails cleanly.
    QDesktopWidget* desktop =
        qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::desktop() : nullptr;
    if (!desktop)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty screen"));
    // Qt answers with the index of the screen that holds the largest part of the window, or -1 if
    // it is on none.
    return call.succeed(desktop->screenNumber(m_shell));
}

// Only adds flags: the given numbers are combined with those already set. To clear one, a page
// uses setWindowFlag with "on" false.
HRESULT KJsApiWebview::setWindowFlags(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    const QVariant value = variantToQVariant(KJSVariant(call.arg(0)));
    // Anything but an array reads as an empty list and is refused. An item that is not a number
    // counts as 0 and so adds nothing.
    const QVariantList items = value.type() == QVariant::List ? value.toList() : QVariantList();
    if (items.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    Qt::WindowFlags flags = m_shell->windowFlags();
    for (const QVariant& item : items)
        flags |= Qt::WindowFlags(item.toInt());
    m_shell->setWindowFlags(flags);
    return call.succeed();
}

HRESULT KJsApiWebview::setWindowFlag(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    const auto options = call.object(0);
    // Asking for the key itself tells a missing flag from a flag of 0, which getInt alone would
    // not.
    if (!options || !options->contains(QStringLiteral("flag")))
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    const int flag = options->getInt(QStringLiteral("flag"), 0);
    // "on" may be left out and then means true; setAttribute follows the same rule.
    m_shell->setWindowFlag(Qt::WindowType(flag), options->getBool(QStringLiteral("on"), true));
    return call.succeed();
}

HRESULT KJsApiWebview::setAttribute(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    const auto options = call.object(0);
    if (!options || !options->contains(QStringLiteral("attribute")))
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    const int attribute = options->getInt(QStringLiteral("attribute"), 0);
    // The number comes straight from the page and must be in range before it is cast to the
    // enumeration and handed to Qt.
    if (!isWidgetAttribute(attribute))
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    m_shell->setAttribute(Qt::WidgetAttribute(attribute), options->getBool(QStringLiteral("on"), true));
    return call.succeed();
}

HRESULT KJsApiWebview::getGeometry(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    // Mapped to the screen because the widget's own position is relative to its parent, which says
    // little when the view sits inside another window. The answer has only x and y; the size comes
    // from getSize.
    const QPoint global = m_widget->mapToGlobal(m_widget->rect().topLeft());
    return call.succeed(
        QVariantMap{{QStringLiteral("x"), unscaled(global.x())}, {QStringLiteral("y"), unscaled(global.y())}});
}

// Moves the shell window and keeps its size, so a width or height in the argument has no effect. A
// missing x or y counts as 0.
HRESULT KJsApiWebview::setGeometry(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    const int x = scaledSingle(options->getInt(QStringLiteral("x"), 0));
    const int y = scaledSingle(options->getInt(QStringLiteral("y"), 0));
    m_shell->setGeometry(x, y, m_shell->width(), m_shell->height());
    return call.succeed();
}

// Resizes the web widget, although a shell window must exist too. A missing "w" or "h" counts as
// 0.
HRESULT KJsApiWebview::setSize(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    if (!m_widget)
        return noWidget(call);
    m_widget->resize(
        KLiteStyle::dpiScaledSize(options->getInt(QStringLiteral("w"), 0), options->getInt(QStringLiteral("h"), 0)));
    return call.succeed();
}

HRESULT KJsApiWebview::setRoundFillColor(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    QColor color;
    // Takes the forms that Qt knows, such as "#336699" or "red". A missing or unreadable colour
    // becomes white and does not fail the call.
    color.setNamedColor(options->getString(QStringLiteral("fillColor"), QString()));
    if (!color.isValid())
        color.setNamedColor(QStringLiteral("#FFFFFF"));
    m_widget->setRoundFillColor(color);
    return call.succeed(true);
}

// Takes the colour either from "r", "g" and "b" or from a theme colour named by "kdColorName",
// which wins when both are given. The answer is what the widget's own setter returns.
HRESULT KJsApiWebview::setWindowBackgroundColor(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    int r = options->getInt(QStringLiteral("r"), -1);
    int g = options->getInt(QStringLiteral("g"), -1);
    int b = options->getInt(QStringLiteral("b"), -1);
    // Only the upper bound is checked, because -1 stands for a channel that was not given.
    if (r > 255 || g > 255 || b > 255)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    if (options->contains(QStringLiteral("kdColorName"))) {
        const QString name = options->getString(QStringLiteral("kdColorName"), QString());
        // The invalid default marks "not found", so the second palette is asked only when the
        // first lacks the name. The channels from the request serve as the fallback of that second
        // lookup.
        QColor color = KDrawHelper::getColorFromTheme(QStringLiteral("CommonPalette"), name, QColor(), true);
        if (!color.isValid()) {
            QColor fallback;
            fallback.setRgb(r, g, b, 255);
            color = KDrawHelper::getColorFromTheme(QStringLiteral("CommonThemePalette"), name, fallback, true);
        }
        r = color.red();
        g = color.green();
        b = color.blue();
    }
    // Packs an opaque colour as 0xAARRGGBB: 255, 128, 0 gives 0xFFFF8000. The mask turns a channel
    // of -1 into 255, so a request without any channel or name gives white.
    const unsigned int rgb = 0xFF000000u | (unsigned(r & 0xFF) << 16) | (unsigned(g & 0xFF) << 8) | unsigned(b & 0xFF);
    return call.succeed(m_widget->setWindowBackgroundColor(rgb));
}

HRESULT KJsApiWebview::getID(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    return call.succeed(m_widget->viewId());
}

namespace {

// The method name and its one value, read from {"funcName", "funcParam"}; false when either is
// missing.
bool readGeneralCall(MemberCall& call, QByteArray& name, QVariant& value)
{
    const auto options = call.object(0);
    if (!options)
        return false;
    // Qt's meta-object functions take the method name as bytes, hence the conversion to UTF-8.
    name = options->getString(QStringLiteral("funcName"), QString()).toUtf8();
    if (name.isEmpty())
        return false;
    KJSVariant param;
    // An empty or null "funcParam" counts as missing, so a method can be called this way only with
    // a real value.
    if (FAILED(options->getValue(QStringLiteral("funcParam"), param)) || param.isNullOrEmpty())
        return false;
    value = variantToQVariant(param);
    return true;
}

bool invokeGeneral(KJsApiWebWidget* widget, const QByteArray& name, const QVariant& value, Qt::ConnectionType type)
{
    // A slot or invokable method; a signal of the widget is its own to emit. A method's name ends
    // at a NUL, so one with a NUL names no method.
    if (name.contains('\0'))
        return false;
    const QMetaObject* meta = widget->metaObject();
    // Only a method that takes exactly one QVariant is found. Qt's normalized form drops const and
    // the reference, so the name "reload" matches a method declared as reload(const QVariant&).
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(name + "(QVariant)").constData());
    if (index < 0 || meta->method(index).methodType() == QMetaMethod::Signal)
        return false;
    // A queued call copies the argument before this returns, so the pointer to the caller's local
    // value is good for both connection types. The result tells whether the call was made or
    // queued, not what the method returned.
    return QMetaObject::invokeMethod(widget, name.constData(), type,
                                     QGenericArgument("const QVariant&", static_cast<const void*>(&value)));
}

} // namespace

// Runs the widget's method before it returns. The answer is true or false for whether the method
// could be called, so an unknown name gives a successful call with the value false.
HRESULT KJsApiWebview::invokeGeneralMethod(MemberCall& call)
{
    QByteArray name;
    QVariant value;
    if (!readGeneralCall(call, name, value))
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    if (!m_widget)
        return noWidget(call);
    return call.succeed(invokeGeneral(m_widget, name, value, Qt::DirectConnection));
}

// Queues the widget's method and answers with a promise, which is settled by the widget's next
// sigInvokeMethodFinished.
HRESULT KJsApiWebview::invokeGeneralMethodAsync(MemberCall& call)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return call.fail(ErrorCode::Failed, QStringLiteral("PromiseServiceNull"));
    QByteArray name;
    QVariant value;
    if (!readGeneralCall(call, name, value))
        return call.fail(ErrorCode::Failed, kWrongParameters);
    if (!m_widget)
        return noWidget(call);
    // The queued call runs only when control is back in the event loop, so the signal can be
    // connected below before the method has a chance to emit it. With a direct call the answer
    // could come before anyone listens. If nothing was queued, the page gets a plain false and no
    // promise.
    if (!invokeGeneral(m_widget, name, value, Qt::QueuedConnection))
        return call.succeed(false);
    // The service is given the call's result slot, so the function then returns S_OK and does not
    // set a value through call.succeed.
    PromiseHandle promise = promises->createPromise(call.caller(), call.result());
    if (!promise)
        return S_OK;
    // The answer carries no request id: it settles every promise of the widget still waiting.
    auto relay = std::make_shared<QMetaObject::Connection>();
    *relay = QObject::connect(
        m_widget, &KJsApiWebWidget::sigInvokeMethodFinished, m_widget,
        [relay, promise](const QVariant& answer) {
            // Disconnected first so that a later signal cannot settle the same promise again. The
            // connection is held through a shared pointer because it is assigned only after the
            // lambda has been made.
            QObject::disconnect(*relay);
            // The service is looked up again here, as it may be gone by the time the answer comes.
            ITBXJSCore* core = dorodaz::GetTBXJSCore();
            if (IJSPromiseService* service = core ? core->promiseService() : nullptr) {
                KJSVariant envelope;
                setJsSuccessResult(&envelope, variantFromQVariant(answer), {});
                service->resolve(promise, envelope);
            }
        },
        Qt::DirectConnection);
    return S_OK;
}

// Serves the members that only call a QWidget method without arguments on the shell window, such
// as hide and showMaximized. The method is a template argument, so a new member needs just a line
// in registerMethods.
template <void (QWidget::*Act)()> HRESULT KJsApiWebview::shellAction(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    (m_shell.data()->*Act)();
    return call.succeed();
}

// The same pattern for yes-or-no questions such as isMaximized, with the window's reply as the
// answer.
template <bool (QWidget::*Test)() const> HRESULT KJsApiWebview::shellState(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    return call.succeed((m_shell.data()->*Test)());
}

template <void (QWidget::*Set)(int)> HRESULT KJsApiWebview::shellLimit(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    KJSVariant& arg = call.arg(0);
    // The argument is converted in place, and one that is no number counts as 0. Negative values
    // are refused before scaling, so Qt never sees them.
    const std::int32_t value = SUCCEEDED(arg.changeType(VT_I4)) ? arg.variant().lVal : 0;
    if (value < 0)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    (m_shell.data()->*Set)(scaledSingle(value));
    return call.succeed();
}

// Sets both sides of a minimum or maximum at once, under the keys given as template arguments:
// "minw" and "minh", or "maxw" and "maxh". A missing key counts as 0, and a single negative value
// refuses the pair.
template <void (QWidget::*Set)(const QSize&), const char* WidthKey, const char* HeightKey>
HRESULT KJsApiWebview::shellSizeLimit(MemberCall& call)
{
    if (!m_shell)
        return noShell(call);
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    const int w = options->getInt(QLatin1String(WidthKey), 0);
    const int h = options->getInt(QLatin1String(HeightKey), 0);
    if (w < 0 || h < 0)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    (m_shell.data()->*Set)(KLiteStyle::dpiScaledSize(w, h));
    return call.succeed();
}

// Passes one boolean to a setter of the web widget. It goes through flagOf, so an argument that is
// no boolean is still read as one.
template <void (KJsApiWebWidget::*Set)(bool)> HRESULT KJsApiWebview::widgetFlag(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    (m_widget.data()->*Set)(flagOf(call.arg(0)));
    return call.succeed();
}

template <void (KJsApiWebWidget::*Act)()> HRESULT KJsApiWebview::widgetAction(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    (m_widget.data()->*Act)();
    return call.succeed();
}

// Reads a rectangle from "x", "y", "w" and "h", each 0 when missing, and scales it as a whole
// before the widget gets it. It serves both the drag areas and the black drag areas.
template <void (KJsApiWebWidget::*Add)(const QRect&)> HRESULT KJsApiWebview::widgetArea(MemberCall& call)
{
    if (!m_widget)
        return noWidget(call);
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    (m_widget.data()->*Add)(
        KLiteStyle::dpiScaledRect(options->getInt(QStringLiteral("x"), 0), options->getInt(QStringLiteral("y"), 0),
                                  options->getInt(QStringLiteral("w"), 0), options->getInt(QStringLiteral("h"), 0)));
    return call.succeed();
}

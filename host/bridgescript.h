#pragma once
// The scripts the host runs in a view's frames, and the configuration it answers to those of the
// first page's origin. The scripts hold no secret: a frame of any origin may read them.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dorodaz::host {

struct BridgeConfig
{
    QStringList names;     // the objects, in the order a page lists them
    QString marker;        // the prompt text of a bridge request
    QString wake;          // the window property by which the main frame wakes a frame of its origin
    bool headless = false; // told to pages as ZuvEvazedazoHost.headless, so that they can close
};

// The prompt text by which a frame asks for the configuration ("hello top" or "hello frame"), and
// the one by which a main frame asks the host to close its page. Both are public.
inline constexpr char kHelloPrompt[] = "ZuvEvazedazo bridge";
inline constexpr char kClosePrompt[] = "ZuvEvazedazo close";

// The address that calls made while a page leaves go to, as beacons that never leave the host:
// http://LEAVING_HOST/TOKEN/VERB?REQUEST.
inline constexpr char kLeavingHost[] = "leaving.dorodaz.invalid";

// A config whose marker and wake name are new random texts, which no page of another origin learns.
BridgeConfig makeBridgeConfig(const QStringList& names, bool headless);

// A new random realm token: letters and digits.
QString newToken();

// The answer to a frame's hello: the config and the token of the frame's new realm, as ASCII JSON.
QByteArray helloAnswer(const BridgeConfig& config, const QString& token);

// The script to run at document creation in every frame.
QString bridgeScript();

// The script, run at document creation in the main frame, that makes window.close() ask the host.
QString closeScript();

// A JSON object of the core's (`message`, "{...}") that also names, as "w", the realms `waiting`:
// those of the view with something to fetch.
QByteArray withWaiting(QByteArray message, const QStringList& waiting);

// The script, run in the main frame's isolated world, that hands the main frame's realm `token` a
// message of the core (ASCII JSON) when the frame's document is of `origin`: as an event whose
// type only that realm's bridge listens to. No page script sees the script or what it holds.
QString pushScript(const QString& origin, const QString& token, const QByteArray& message);

} // namespace dorodaz::host

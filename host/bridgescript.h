#pragma once
// The script that gives a frame the native objects, filled in for this process.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dorodaz::host {

struct BridgeConfig
{
    QStringList names;     // the objects, in the order a page lists them
    QString origin;        // as self.origin reads it in the frames that get them
    QString marker;        // the prompt text that makes a prompt a bridge message
    QString delivery;      // the main frame's function that takes later messages
    bool headless = false; // told to pages as ZuvEvazedazoHost.headless, so that they can close
};

// The address that calls made while a page leaves go to, as beacons that never leave the host:
// LEAVING_ADDRESS/DELIVERY/TOKEN?REQUEST.
inline constexpr char kLeavingHost[] = "leaving.dorodaz.invalid";

// A config whose marker and delivery name are new random texts: a page cannot guess them.
BridgeConfig makeBridgeConfig(const QStringList& names, const QString& origin, bool headless);

// The script to run at document creation in every frame.
QString bridgeScript(const BridgeConfig& config);

// The prompt text by which a main frame asks the host to close its page, and the script, run at
// document creation in the main frame, that makes window.close() ask it.
QString closeMarker(const BridgeConfig& config);
QString closeScript(const BridgeConfig& config);

// The script that hands a message of the core (ASCII JSON) to the frame with this realm token, run
// in the main frame.
QString deliveryScript(const BridgeConfig& config, const QString& token, const QByteArray& message);

} // namespace dorodaz::host

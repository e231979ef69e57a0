#pragma once
// A request that writes a local file ("PUT" to a file address): the host writes the body itself,
// through the folder the path's judgement holds, and the reply tells how that went.

#include "qmr/pathgate.h"

#include <QNetworkReply>

// Writes `body` at `place` as a whole new file put in the place's stead (a link there is
// replaced, never followed), and answers with a reply that has ended: finished, or failed with
// ContentAccessDenied when the file could not be written. Its signals come from the event loop,
// as those of Qt's own replies do.
QNetworkReply* putLocalFile(const qmr::gate::Place& place, const QByteArray& body, const QNetworkRequest& request,
                            QObject* parent);

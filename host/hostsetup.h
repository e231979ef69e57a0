#pragma once
// What a program sets up before it shows pages with the native objects: the folders the library
// asks for, the browser's switches, and the objects of the extension library. The host does
// this, and so do the programs that measure it, so that they measure the same browser.

#include "dorodaz/jsapi.h"

#include <QMap>
#include <QString>

#include <vector>

namespace dorodaz::host {

// Points TEMP, APPDATA, LOCALAPPDATA (and XDG_RUNTIME_DIR) into the open profile where unset.
void setFolderVariables();

// The application's arguments, with which Chromium starts: the program's name and the browser's
// switches. Headless, it also sets the environment that drawing without a display needs.
std::vector<char*> browserArguments(char* program, bool headless);

// Fills `factories` from the extension library beside the program; false with a reason.
bool loadObjects(QMap<QString, JsApiObjFactory>& factories, QString& error);

} // namespace dorodaz::host

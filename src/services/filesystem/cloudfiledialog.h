#pragma once
// The suite's cloud file dialog, an add-on found once per process and loaded on first use.

#include <QString>

class KCfdInputBoxBase;

QString findCloudFileDialogLibrary();
QString cloudFileDialogLibraryPath();
// A new dialog object, or null without the add-on; the caller deletes it.
KCfdInputBoxBase* createCfdInputBox();

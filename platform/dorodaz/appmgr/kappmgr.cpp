/*
 * Holds one manager pointer for the program, null until set.
 */
#include "dorodaz/appmgr/kappmgr.h"

namespace {
KAppMgr* g_appMgr = nullptr;
}

KAppMgr* KAppMgr::getInstance() { return g_appMgr; }
void KAppMgr::setInstance(KAppMgr* manager) { g_appMgr = manager; }

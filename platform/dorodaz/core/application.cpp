#include "dorodaz/application.h"

KCoreApplication::KCoreApplication(int& argc, char** argv) : QApplication(argc, argv) {}

KCoreApplication* KCoreApplication::instance() { return qobject_cast<KCoreApplication*>(QCoreApplication::instance()); }

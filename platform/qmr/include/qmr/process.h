#pragma once
// Process starts, the address check, the shell open and the product's modes, as the runtime
// gives them.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace qmr::deruz {

class KProcess
{
public:
    // Whether an address may be handed to the desktop: http and https with a host, or mailto.
    static bool checkUrl(const QString& url);
    // Judges a program, given as its file with links resolved: true when it may start.
    using ProgramTest = bool (*)(const QString& file);
    // The library sets the launch gate's trusted-executable test here. Until a test is set, only
    // the suite's own launchers start.
    static void setProgramTest(ProgramTest test);
    // Starts `program` with `arguments`, each one argument, without a shell; true when it started.
    // Only a suite launcher or a program that passes the test starts; any other answers false and
    // nothing starts. `pid`, when given, receives the new process id.
    static bool StartDetach(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                            qint64* pid);
};

} // namespace qmr::deruz

namespace qmr::kunsafe {

// Opens a document or an address with the desktop ("xdg-open" on the PATH) for the verb "open".
// Answers a value above 32 on success, else a shell error code (2: not found, 31: no handler).
std::intptr_t KShellExecuteW(void* window, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                             const char16_t* directory, int show);

} // namespace qmr::kunsafe

namespace qmr::product {
// Whether the suite runs in its independent mode: the configuration value "product"/"independentMode".
bool isIndependentMode(bool);
} // namespace qmr::product

namespace qmr::sandbox {
// Whether the host's browser sandbox is on: the configuration value "sandbox"/"cefSandbox", off by default.
bool isCefSandboxEnable();
} // namespace qmr::sandbox

namespace qmr::onlineparams {
// The online parameter `keyName` of `funcName`: the configuration value "onlineparams"/"funcName.keyName".
bool getParam_extra(const QString& funcName, const QString& keyName, QVariant& value);
} // namespace qmr::onlineparams

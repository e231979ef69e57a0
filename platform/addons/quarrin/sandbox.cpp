// The sandbox: keeps how often each mode is entered and writes every switch to the host's log.

#include "quarrin/sandboxmanager.h"

#include "dorodaz/logger.h"

#include <atomic>

namespace {

class KSandboxManager final : public SandboxManager
{
public:
    void reserved0() override {}
    void reserved1() override {}
    void reserved2() override {}
    void reserved3() override {}
    void reserved4() override {}
    void setMode0(bool enter) override { setMode(0, enter); }
    void setMode1(bool enter) override { setMode(1, enter); }
    void setMode2(bool enter) override { setMode(2, enter); }
    void setMode3(bool enter) override { setMode(3, enter); }

private:
    void setMode(int mode, bool enter)
    {
        const int depth = enter ? ++m_depth[mode] : --m_depth[mode];
        KxLoggerLite::write(KxLoggerLite::Level::Info, QStringLiteral("Sandbox"),
                            QStringLiteral("mode %1 %2 (depth %3)")
                                .arg(QString::number(mode), enter ? QStringLiteral("entered") : QStringLiteral("left"),
                                     QString::number(depth)));
    }

    std::atomic<int> m_depth[4] = {};
};

} // namespace

extern "C" __attribute__((visibility("default"))) SandboxManager* GetSandboxManager()
{
    static KSandboxManager manager;
    return &manager;
}

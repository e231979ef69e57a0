#include "watchdog.h"

#include <cstdio>
#include <unistd.h>

namespace dorodaz::host {

KWatchdog::KWatchdog(std::chrono::milliseconds limit, std::string lastWords)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    m_thread = std::thread([this, deadline, lastWords = std::move(lastWords)] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_until(lock, deadline, [this] { return m_disarmed; }))
            return;
        // What the page printed so far goes out unless the stuck thread holds the stream; then
        // the process ends here, without the clean-up that thread would have done.
        if (ftrylockfile(stdout) == 0) {
            std::fflush(stdout);
            funlockfile(stdout);
        }
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, lastWords.data(), lastWords.size());
        _exit(1);
    });
}

KWatchdog::~KWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_disarmed = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

} // namespace dorodaz::host

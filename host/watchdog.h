#pragma once
// The last word on a headless run's time-out, from a thread of its own. The run's own timer ends
// it cleanly, but only on a GUI thread that comes back to its event loop; one stuck in long work,
// during the run or while the host ends, would hold the run for ever.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace dorodaz::host {

class KWatchdog
{
public:
    // Unless disarmed before `limit` has passed, writes `lastWords` to standard error then and
    // ends the process with status 1.
    KWatchdog(std::chrono::milliseconds limit, std::string lastWords);
    // Disarms.
    ~KWatchdog();
    KWatchdog(const KWatchdog&) = delete;
    KWatchdog& operator=(const KWatchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_disarmed = false;
    std::thread m_thread;
};

} // namespace dorodaz::host

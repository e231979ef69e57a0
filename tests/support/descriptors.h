#pragma once
// Takes every descriptor the process may open but one, until it goes: a path can then be walked
// no further than its first folder, while a single file (the log's) still opens. The limit is
// lowered to at most 4,096 first, and given back at the end.

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class DescriptorsUsedUp
{
public:
    DescriptorsUsedUp()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lower = m_limit;
        lower.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 4096);
        ::setrlimit(RLIMIT_NOFILE, &lower);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
        ::close(m_taken.back());
        m_taken.pop_back();
    }
    ~DescriptorsUsedUp()
    {
        for (const int fd : m_taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
};

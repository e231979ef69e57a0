#pragma once
// What the runtime knows of the machine it runs on.

#include <QString>

namespace qmr::info {

// The operating system and processor, as "linux-x86_64".
QString platform();

} // namespace qmr::info

#pragma once
// The interface language: the user's locale.

#include <QString>

namespace qmr::i18n {

enum LangFormat : int {
    Bcp47 = 0,      // "en-US"
    Underscore = 1, // "en_US"
};

// With `useCache` the first answer of the process is kept and given again.
QString language(LangFormat format, bool useCache);

} // namespace qmr::i18n

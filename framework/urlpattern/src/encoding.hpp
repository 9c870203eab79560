#pragma once
// Percent-encoding of code points by the URL standard's encode sets.
#include <string>

namespace fw::urlpattern {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(char32_t c, EncodeSet set);

// Appends c as UTF-8, each byte as %XX when c is in the set (or when forced).
void append_encoded(std::string& out, char32_t c, EncodeSet set, bool force = false);

}  // namespace fw::urlpattern

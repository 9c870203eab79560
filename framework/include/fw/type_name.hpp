#pragma once
#include <string_view>

namespace fw {

// The unqualified-looking name of a type as the compiler spells it, for messages.
template <typename T>
constexpr std::string_view type_name() {
    std::string_view f = __PRETTY_FUNCTION__;
    auto start = f.find("T = ") + 4;
    auto end = f.find_first_of(";]", start);
    return f.substr(start, end - start);
}

}  // namespace fw

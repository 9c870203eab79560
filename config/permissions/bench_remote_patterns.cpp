// Times what start-up spends on the permission tables: the 98 remote origin patterns alone, and
// the whole resolution of the grant. Prints the median and the worst of repeated runs.
#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "quelda/permissions.hpp"
#include "remote_origin.hpp"

namespace {

template <typename F>
void report(std::string_view what, int runs, F&& body) {
    std::vector<double> micros;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        body();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::ranges::sort(micros);
    fmt::print("{}: median {:.0f} us, worst {:.0f} us over {} runs\n", what, micros[micros.size() / 2], micros.back(),
               runs);
}

}  // namespace

int main() {
    report("98 remote origin patterns", 200, [] {
        for (int i = 0; i < 98; ++i) {
            if (!quelda::parse_remote_origin_pattern(quelda::remote_origin_pattern_text)) std::abort();
        }
    });
    report("whole permission tables", 200, [] {
        if (!quelda::permission_tables()) std::abort();
    });
    auto pattern = quelda::parse_remote_origin_pattern(quelda::remote_origin_pattern_text);
    report("one page URL test", 10000, [&] {
        if (!pattern->pattern->test("http://localhost:51234/index.html").value_or(false)) std::abort();
    });
}

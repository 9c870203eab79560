// Size of the embedded asset table and the time of one lookup of its largest asset, decompression
// included.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "fw/assets.hpp"
#include "quelda/embedded_assets.hpp"

int main() {
    const auto& assets = quelda::embedded_assets();
    std::size_t compressed = 0, uncompressed = 0;
    const fw::EmbeddedAsset* largest = nullptr;
    for (const auto& asset : assets.table) {
        compressed += asset.brotli.size();
        // Each asset is looked up once with no policy, so the uncompressed total counts
        // decompressed sizes.
        uncompressed += fw::lookup_asset(assets, asset.path, std::nullopt)->bytes.size();
        // Largest by compressed size; on a tie, the earlier asset stays.
        if (largest == nullptr || asset.brotli.size() > largest->brotli.size()) largest = &asset;
    }
    fmt::print("assets: {} files, {} bytes compressed, {} bytes uncompressed, {} script hashes\n", assets.table.size(),
               compressed, uncompressed, assets.script_hashes.size());
    // An empty table prints only its sizes and skips timing.
    if (largest == nullptr) return 0;

    constexpr int runs = 200;
    std::vector<double> micros;
    std::size_t served = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        // Unlike the size pass, each timed lookup passes a policy string.
        auto found = fw::lookup_asset(assets, largest->path, std::string("default-src 'self'"));
        auto end = std::chrono::steady_clock::now();
        served = found->bytes.size();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // Sorting makes indexes into percentiles: with 200 runs, the median is index 100 and p90 is
    // index 180.
    std::ranges::sort(micros);
    fmt::print("lookup of {} ({} → {} bytes): median {:.0f} µs, min {:.0f} µs, p90 {:.0f} µs over {} runs\n",
               largest->path, largest->brotli.size(), served, micros[runs / 2], micros.front(),
               micros[runs * 9 / 10], runs);
    return 0;
}

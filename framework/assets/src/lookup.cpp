/*
 * Turns a request path into an embedded asset. The path loses one trailing and one leading "/", is
 * percent-decoded and made valid UTF-8, then is tried as a table key on its own, with ".html",
 * with "/index.html", and finally as the entry page. The match is Brotli-decompressed and typed
 * from its bytes and the requested name. Pages also get the configured policy extended with the
 * table's script hashes and that page's own hashes.
 */
#include <memory>

#include <brotli/decode.h>
#include <fmt/format.h>
#include <utf8.h>

#include "fw/assets.hpp"
#include "fw/fatal.hpp"

namespace fw {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" and two hex digits become that byte; a "%" without them stays as it is.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%4" at the end, or "%zz", is copied as it
        // stands.
        int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (low >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the byte "A".
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string lossy_utf8(const std::string& bytes) {
    std::string text;
    // Invalid sequences, such as a stray decoded byte, are replaced with the replacement character
    // rather than rejected.
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

// The name a request asks for: without one trailing and one leading "/", decoded, "index.html" when empty.
std::string requested_name(std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string name = lossy_utf8(percent_decode(request_path));
    if (name.empty()) return "index.html";
    if (name.starts_with('/')) name.erase(0, 1);
    return name;
}

// "/" and the name's components. "." and ".." are kept as they are: no component is resolved against
// another, so "/assets/../x.js" names no file of the table.
std::string table_key(std::string_view name) {
    std::string key;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        // Empty components, from "//" or from separators at either end, are skipped, and "\"
        // splits like "/". So "assets\app.js" and "/assets//app.js" both give "/assets/app.js".
        if (end > start) {
            key += '/';
            key += name.substr(start, end - start);
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

const EmbeddedAsset* find_asset(const EmbeddedAssets& assets, std::string_view key) {
    for (const auto& asset : assets.table) {
        if (asset.path == key) return &asset;
    }
    return nullptr;
}

const EmbeddedAsset* resolve(const EmbeddedAssets& assets, const std::string& name) {
    // For "about" the keys tried are "/about", "/about.html", "/about/index.html" and
    // "/index.html", so any name falls back to the entry page.
    for (const auto& candidate : {name, name + ".html", name + "/index.html", std::string("index.html")}) {
        if (const auto* asset = find_asset(assets, table_key(candidate))) return asset;
    }
    return nullptr;
}

using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

std::vector<std::uint8_t> decompress(const EmbeddedAsset& asset) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) fatal("cannot create a Brotli decoder");
    std::vector<std::uint8_t> out;
    const std::uint8_t* next_in = asset.brotli.data();
    std::size_t available_in = asset.brotli.size();
    // All input is supplied at once, so the only result that loops is a need for more output. An
    // error, or a stream that ends before its data is complete, is fatal.
    for (;;) {
        // Taking the decoder's own output is several times faster than having it copied into ours.
        std::size_t no_output_space = 0;
        auto result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &no_output_space, nullptr, nullptr);
        std::size_t size = 0;
        // Output is drained until the decoder has none left, before the result is checked.
        for (const std::uint8_t* piece; (piece = BrotliDecoderTakeOutput(decoder.get(), &size)), size > 0;)
            out.insert(out.end(), piece, piece + size);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            fatal(fmt::format("the embedded asset {} is not a valid Brotli stream", asset.path));
    }
}

std::vector<std::string_view> hashes_of_page(const EmbeddedAssets& assets, std::string_view key) {
    std::vector<std::string_view> hashes;
    for (const auto& [page, hash] : assets.page_hashes) {
        if (page == key) hashes.push_back(hash);
    }
    return hashes;
}

}  // namespace

std::optional<AssetResponse> lookup_asset(const EmbeddedAssets& assets, std::string_view request_path,
                                          const std::optional<std::string>& csp) {
    std::string name = requested_name(request_path);
    const EmbeddedAsset* asset = resolve(assets, name);
    if (asset == nullptr) return std::nullopt;
    AssetResponse response;
    response.bytes = decompress(*asset);
    // The type comes from the requested name, not the matched entry. So a missing "x.svg" answered
    // with the entry page is still typed as SVG.
    response.content_type = content_type_of(response.bytes, name);
    // A policy is added only when one is configured, and only to entries whose path ends in
    // ".html".
    if (csp && asset->path.ends_with(".html"))
        response.csp = page_csp(*csp, assets.script_hashes, hashes_of_page(assets, asset->path));
    return response;
}

}  // namespace fw

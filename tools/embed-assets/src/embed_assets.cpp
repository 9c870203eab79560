#include "embed_assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <brotli/encode.h>
#include <fmt/format.h>
#include <sodium.h>

namespace embed {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return lowered;
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The end of an opening tag: the index of its closing ">" outside quoted attribute values.
std::size_t tag_end(std::string_view html, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < html.size(); ++i) {
        char c = html[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Attribute names of an opening tag's attribute text, lower-cased.
std::vector<std::string> attribute_names(std::string_view attributes) {
    std::vector<std::string> names;
    std::size_t i = 0;
    auto skip_spaces = [&] {
        while (i < attributes.size() && (is_html_space(attributes[i]) || attributes[i] == '/')) ++i;
    };
    while (skip_spaces(), i < attributes.size()) {
        std::size_t start = i;
        while (i < attributes.size() && !is_html_space(attributes[i]) && attributes[i] != '=' && attributes[i] != '/')
            ++i;
        names.push_back(lower_ascii(attributes.substr(start, i - start)));
        while (i < attributes.size() && is_html_space(attributes[i])) ++i;
        if (i >= attributes.size() || attributes[i] != '=') continue;
        ++i;
        while (i < attributes.size() && is_html_space(attributes[i])) ++i;
        if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
            char quote = attributes[i++];
            while (i < attributes.size() && attributes[i] != quote) ++i;
            ++i;
        } else {
            while (i < attributes.size() && !is_html_space(attributes[i])) ++i;
        }
    }
    return names;
}

bool starts_script_tag(std::string_view lowered, std::size_t at) {
    constexpr std::string_view open = "<script";
    if (lowered.substr(at, open.size()) != open) return false;
    std::size_t next = at + open.size();
    return next < lowered.size() && (is_html_space(lowered[next]) || lowered[next] == '>' || lowered[next] == '/');
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::unexpected(fmt::format("cannot read {}", file.string()));
    return std::move(bytes).str();
}

std::expected<std::vector<std::uint8_t>, std::string> compress(std::string_view bytes, const std::string& path) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    auto ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
    if (ok != BROTLI_TRUE) return std::unexpected(fmt::format("cannot compress {}", path));
    out.resize(size);
    return out;
}

bool is_module(std::string_view path) { return path.ends_with(".js") || path.ends_with(".mjs"); }

// Relative paths of every regular file under dist, "/"-separated and led by "/", in byte order.
std::expected<std::vector<std::string>, std::string> asset_paths(const std::filesystem::path& dist) {
    std::error_code error;
    if (!std::filesystem::is_directory(dist, error))
        return std::unexpected(fmt::format("{} is not a folder", dist.string()));
    std::vector<std::string> paths;
    for (auto it = std::filesystem::recursive_directory_iterator(dist, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) paths.push_back(fmt::format("/{}", it->path().lexically_relative(dist).generic_string()));
    }
    if (error) return std::unexpected(fmt::format("cannot list {}: {}", dist.string(), error.message()));
    std::ranges::sort(paths);
    return paths;
}

// A page may carry at most one inline script: its hash is the one inline script the policy admits.
std::expected<std::optional<std::string>, std::string> page_hash(const std::string& path, std::string_view html) {
    auto scripts = inline_scripts(html);
    if (scripts.size() > 1)
        return std::unexpected(fmt::format("{} has {} inline scripts; a page may carry at most one", path, scripts.size()));
    if (scripts.empty()) return std::nullopt;
    return script_hash(scripts.front());
}

std::string cpp_string(std::string_view text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Octal escapes are always three digits, so a following digit cannot join them.
            quoted += fmt::format("\\{:03o}", c);
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string script_hash(std::string_view bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)> text{};
    sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
    return fmt::format("'sha256-{}'", text.data());
}

std::vector<std::string> inline_scripts(std::string_view html) {
    std::string lowered = lower_ascii(html);
    std::vector<std::string> scripts;
    std::size_t at = lowered.find('<');
    while (at != std::string::npos) {
        if (lowered.compare(at, 4, "<!--") == 0) {
            auto close = lowered.find("-->", at + 4);
            if (close == std::string::npos) break;
            at = lowered.find('<', close + 3);
            continue;
        }
        if (!starts_script_tag(lowered, at)) {
            at = lowered.find('<', at + 1);
            continue;
        }
        std::size_t attributes_start = at + std::string_view("<script").size();
        std::size_t open_end = tag_end(html, attributes_start);
        if (open_end == std::string_view::npos) break;
        std::size_t content_end = lowered.find("</script", open_end + 1);
        if (content_end == std::string::npos) content_end = html.size();
        auto names = attribute_names(html.substr(attributes_start, open_end - attributes_start));
        if (std::ranges::find(names, "src") == names.end())
            scripts.emplace_back(html.substr(open_end + 1, content_end - open_end - 1));
        at = lowered.find('<', content_end);
    }
    return scripts;
}

std::expected<AssetTable, std::string> build_table(const std::filesystem::path& dist) {
    auto paths = asset_paths(dist);
    if (!paths) return std::unexpected(paths.error());
    AssetTable table;
    std::vector<std::pair<std::string, std::string>> module_hashes;
    for (const auto& path : *paths) {
        auto bytes = read_file(dist / path.substr(1));
        if (!bytes) return std::unexpected(bytes.error());
        if (is_module(path)) module_hashes.emplace_back(path, script_hash(*bytes));
        if (path.ends_with(".html")) {
            auto hash = page_hash(path, *bytes);
            if (!hash) return std::unexpected(hash.error());
            if (*hash) table.page_hashes.emplace_back(path, **hash);
        }
        auto brotli = compress(*bytes, path);
        if (!brotli) return std::unexpected(brotli.error());
        table.assets.push_back({path, std::move(*brotli)});
    }
    std::ranges::sort(module_hashes, [](const auto& a, const auto& b) {
        auto la = lower_ascii(a.first), lb = lower_ascii(b.first);
        return la != lb ? la < lb : a.first < b.first;
    });
    for (auto& [path, hash] : module_hashes) table.script_hashes.push_back(std::move(hash));
    return table;
}

std::vector<std::uint8_t> blob_of(const AssetTable& table) {
    std::vector<std::uint8_t> blob;
    for (const auto& asset : table.assets) blob.insert(blob.end(), asset.brotli.begin(), asset.brotli.end());
    // An array of size zero cannot be declared; an empty front end still gets one byte.
    if (blob.empty()) blob.push_back(0);
    return blob;
}

std::string emit_source(const AssetTable& table, std::string_view ns, const std::filesystem::path& blob_file) {
    std::size_t blob_size = blob_of(table).size();
    std::string out = "// Generated by embed-assets from the built front end. Do not edit.\n";
    out += "#include <array>\n#include <cstdint>\n#include <string_view>\n#include <utility>\n\n";
    out += "#include \"fw/embedded_assets.hpp\"\n\n";
    out += "asm(R\"(\n"
           "    .pushsection .rodata.embedded_assets,\"a\",@progbits\n"
           "    .balign 16\n"
           "    .globl embedded_asset_blob\n"
           "    .hidden embedded_asset_blob\n"
           "    .type embedded_asset_blob, @object\n"
           "embedded_asset_blob:\n";
    out += fmt::format("    .incbin {}\n", cpp_string(blob_file.string()));
    out += fmt::format("    .size embedded_asset_blob, {}\n    .popsection\n)\");\n\n", blob_size);
    out += fmt::format("extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t embedded_asset_blob[{}];\n\n",
                       blob_size);
    out += fmt::format("namespace {} {{\nnamespace {{\n\n", ns);
    out += fmt::format("constexpr std::array<fw::EmbeddedAsset, {}> table{{{{\n", table.assets.size());
    std::size_t offset = 0;
    for (const auto& asset : table.assets) {
        out += fmt::format("    {{{}, {{embedded_asset_blob + {}, {}}}}},\n", cpp_string(asset.path), offset,
                           asset.brotli.size());
        offset += asset.brotli.size();
    }
    out += "}};\n\n";
    out += fmt::format("constexpr std::array<std::string_view, {}> script_hashes{{{{\n", table.script_hashes.size());
    for (const auto& hash : table.script_hashes) out += fmt::format("    {},\n", cpp_string(hash));
    out += "}};\n\n";
    out += fmt::format("constexpr std::array<std::pair<std::string_view, std::string_view>, {}> page_hashes{{{{\n",
                       table.page_hashes.size());
    for (const auto& [page, hash] : table.page_hashes)
        out += fmt::format("    {{{}, {}}},\n", cpp_string(page), cpp_string(hash));
    out += "}};\n\n";
    out += "constexpr fw::EmbeddedAssets assets{table, script_hashes, page_hashes};\n\n";
    out += "}  // namespace\n\n";
    out += "const fw::EmbeddedAssets& embedded_assets() { return assets; }\n\n";
    out += fmt::format("}}  // namespace {}\n", ns);
    return out;
}

}  // namespace embed

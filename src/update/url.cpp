/*
 * Checks through libcurl's URL API that text is an absolute URL and returns its serialised form
 * and scheme. The handle and each string curl hands back are owned by unique_ptrs with curl's free
 * functions, so every return path releases them.
 */
#include "update/url.hpp"

#include <memory>

#include <curl/curl.h>

namespace quelda::update {
namespace {

struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlStringFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringFree>;

std::string url_part(CURLU* handle, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK) return {};
    // The text is copied into the returned string before the temporary frees curl's buffer; a
    // failed get yields empty text.
    return CurlString(text).get();
}

}  // namespace

std::expected<ParsedUrl, std::string> parse_absolute_url(std::string_view text) {
    // The parser reads a C string: an embedded NUL would silently cut the address short.
    if (text.find('\0') != std::string_view::npos) return std::unexpected("URL contains a NUL character");
    std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
    if (!handle) return std::unexpected("out of memory");
    if (auto code = curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), 0); code != CURLUE_OK) {
        return std::unexpected(curl_url_strerror(code));
    }
    return ParsedUrl{url_part(handle.get(), CURLUPART_URL), url_part(handle.get(), CURLUPART_SCHEME)};
}

}  // namespace quelda::update

#pragma once
// Plain GET requests over libcurl, with no proxy of any kind (none from the environment either).
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelda::update {

struct HttpHead {
    long status = 0;
    // The Content-Length header as an unsigned decimal number; nothing when missing or unreadable.
    std::optional<std::uint64_t> content_length;
};

struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> user_agent;
    // A limit on the whole exchange, body included.
    std::optional<std::chrono::milliseconds> time_limit;
    // A limit on the time without any progress (connecting, waiting for the answer, or between two
    // pieces of the body), whole seconds; a slow exchange that keeps moving is left alone.
    std::optional<std::chrono::seconds> stall_limit;
    // Redirects are followed only to the protocols named here ("https", "http,https").
    std::optional<std::string> redirect_protocols;
    // Receives the body of a 2xx answer piece by piece as it arrives; without it the body is
    // collected into the response.
    std::function<void(const HttpHead&, std::string_view piece)> on_body;
};

struct HttpResponse {
    HttpHead head;
    // The collected body of a 2xx answer; answers outside 2xx are not read beyond their head.
    std::string body;
};

bool is_success(long status);

// A transport failure gives the client's message.
std::expected<HttpResponse, std::string> http_get(const HttpRequest& request);

// "404 Not Found": the code and its canonical reason phrase.
std::string status_text(long status);

}  // namespace quelda::update

/*
 * Performs blocking HTTP GET requests through libcurl's easy interface. http_get sets libcurl up
 * once per process, builds a Transfer holding the handle, header list, error buffer and collected
 * body, applies the request's options in configure, and then runs the exchange. The write callback
 * reads the status and Content-Length when the first body piece arrives, halts non-2xx answers
 * there, and either hands pieces to the request's on_body or collects them. An exception thrown by
 * on_body is parked in the Transfer and thrown again once libcurl has returned.
 */
#include "update/http.hpp"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace quelda::update {
namespace {

// Deleters that let unique_ptr release libcurl handles and header lists with libcurl's own free
// functions.
struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Runs curl_global_init a single time for the process; call_once also makes concurrent first
// callers wait until it has finished.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Takes the first Content-Length header of the last response in the exchange (request -1), and
// accepts it only if the whole text parses as an unsigned decimal: "1024" gives 1024, while
// "12abc", an empty value or a number beyond the uint64 range give nothing.
std::optional<std::uint64_t> content_length(CURL* easy) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Content-Length", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
    std::string_view text = header->value;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

// If getinfo fails, the status stays 0, and is_success rejects that.
HttpHead read_head(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return {status, content_length(easy)};
}

// One request in flight: the handle, its header list and what the write callback has seen.
struct Transfer {
    // A reference, so the request must outlive the Transfer; http_get keeps both on its own stack.
    const HttpRequest& request;
    std::unique_ptr<CURL, EasyFree> easy{curl_easy_init()};
    std::unique_ptr<curl_slist, ListFree> headers;
    // libcurl writes its detailed message here during perform; the zero fill means an empty first
    // byte stands for no message.
    char error[CURL_ERROR_SIZE] = {};
    // Set when the first body piece arrives; still empty after perform if the answer had no body.
    std::optional<HttpHead> head;
    std::string body;
    // Marks that on_write aborted the exchange itself because of the status, so that the resulting
    // write error is not reported as a transport failure.
    bool stopped_on_status = false;
    // An exception must not cross libcurl's C frames; it is carried out and thrown again.
    std::exception_ptr failure;

    // Only called once head is set, so dereferencing it for on_body is valid.
    void receive(std::string_view piece) {
        if (request.on_body) {
            request.on_body(*head, piece);
        } else {
            body.append(piece);
        }
    }
};

// libcurl treats any return other than size * count as a write error and stops the exchange, so
// returning 0 is how this callback aborts.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.head) {
        transfer.head = read_head(transfer.easy.get());
        // A non-2xx answer stops at its first piece: a 404 page is never read, and http_get
        // returns its head with an empty body.
        if (!is_success(transfer.head->status)) {
            transfer.stopped_on_status = true;
            return 0;
        }
    }
    try {
        transfer.receive({data, size * count});
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
    return size * count;
}

// Must run before perform. Every pointer handed to libcurl (URL, user agent, header list, error
// buffer, the Transfer itself) lives in the request or the Transfer, so each one outlasts the
// exchange.
void configure(Transfer& transfer) {
    CURL* easy = transfer.easy.get();
    const HttpRequest& request = transfer.request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters for requests made off the
    // main thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only http and https URLs are accepted for the first request.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty proxy text switches proxies off, including those named by environment variables.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    // A limit of 0 ms reaches libcurl as 0, which it reads as no timeout at all.
    if (request.time_limit) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit->count()));
    if (request.stall_limit) {
        // Less than one byte a second over the limit's span: nothing came at all.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.stall_limit->count()));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit->count()));
    }
    if (request.user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent->c_str());
    if (request.redirect_protocols) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        // At most 10 hops are followed. Without redirect_protocols, a 3xx answer comes back as the
        // response itself.
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.redirect_protocols->c_str());
    }
    for (const auto& header : request.headers) {
        // curl_slist_append returns the new list head; release and then reset keep a single owner
        // across the appends.
        transfer.headers.reset(curl_slist_append(transfer.headers.release(), header.c_str()));
    }
    if (transfer.headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get());
#ifdef QUELDA_TEST_BUILD
    // Test seam: the tests' own certificate authority for their loopback https servers.
    if (const char* ca_file = std::getenv("QUELDA_TEST_CA_FILE")) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file);
#endif
}

// Prefers the detailed text from the error buffer and falls back to the generic text for the code.
std::string transport_error(const Transfer& transfer, CURLcode code) {
    if (transfer.error[0] != '\0') return transfer.error;
    return curl_easy_strerror(code);
}

}  // namespace

bool is_success(long status) { return status >= 200 && status <= 299; }

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request) {
    init_curl_once();
    Transfer transfer{request};
    if (!transfer.easy) return std::unexpected("failed to create an HTTP client");
    configure(transfer);
    CURLcode code = curl_easy_perform(transfer.easy.get());
    // Thrown before the code is examined, since the abort that carried the exception also produced
    // a write error.
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    // A write error caused by the status stop is not a failure here: the non-2xx head is returned,
    // and the caller judges it with is_success.
    if (code != CURLE_OK && !transfer.stopped_on_status) return std::unexpected(transport_error(transfer, code));
    // Reached when no body piece arrived, as with a 204 or an empty 200, so the head is read from
    // the finished handle.
    if (!transfer.head) transfer.head = read_head(transfer.easy.get());
    return HttpResponse{*transfer.head, std::move(transfer.body)};
}

// Linear search of a fixed table: 404 gives "404 Not Found", and 299 gives "299 <unknown status
// code>".
std::string status_text(long status) {
    static constexpr std::pair<long, std::string_view> reasons[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
        {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"},
        {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"},
        {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
        {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
        {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
        {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
        {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    for (auto [code, reason] : reasons) {
        if (code == status) return fmt::format("{} {}", status, reason);
    }
    return fmt::format("{} <unknown status code>", status);
}

}  // namespace quelda::update

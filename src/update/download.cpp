/*
 * Downloads an update body into memory. download_update runs one HTTP GET whose body callback
 * feeds each piece to a DownloadSink, which appends the bytes and calls on_progress. The bytes are
 * returned only for a 2xx status; any other outcome returns the error text.
 */
#include "update/download.hpp"

#include <new>
#include <stdexcept>

#include "update/http.hpp"

namespace quelda::update {
namespace {

class DownloadSink {
public:
    explicit DownloadSink(const std::function<void(const DownloadProgress&)>& on_progress) : on_progress_(on_progress) {}

    void receive(const HttpHead& head, std::string_view piece) {
        // The first piece arrives with the head, so the buffer is sized from the announced length
        // before any byte is stored.
        if (received_ == 0) reserve(head.content_length);
        received_ += piece.size();
        bytes_.insert(bytes_.end(), piece.begin(), piece.end());
        // With pieces of 400 KiB, a report comes at 1200 KiB and again at 2400 KiB. The last
        // partial step is reported only when a length was announced and is reached exactly.
        bool step_passed = received_ - last_reported_ >= progress_step;
        bool at_end = head.content_length && received_ == *head.content_length;
        if (step_passed || at_end) {
            on_progress_({received_, head.content_length});
            last_reported_ = received_;
        }
    }

    std::vector<unsigned char> take() { return std::move(bytes_); }

private:
    // Growing by doubling would briefly hold up to twice the download; an announced length lets the
    // buffer be made once. A length that cannot be reserved just falls back to growing.
    void reserve(std::optional<std::uint64_t> length) {
        if (!length) return;
        try {
            bytes_.reserve(static_cast<std::size_t>(*length));
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }

    // Held by reference, so the sink must not outlive the function passed to download_update,
    // which keeps it only for that call.
    const std::function<void(const DownloadProgress&)>& on_progress_;
    std::vector<unsigned char> bytes_;
    std::uint64_t received_ = 0;
    std::uint64_t last_reported_ = 0;
};

}  // namespace

std::expected<std::vector<unsigned char>, std::string> download_update(
    const std::string& url, const std::string& user_agent,
    const std::function<void(const DownloadProgress&)>& on_progress, std::chrono::seconds stall_limit) {
    DownloadSink sink(on_progress);
    auto response = http_get({
        .url = url,
        .headers = {"Accept: application/octet-stream"},
        .user_agent = user_agent,
        .stall_limit = stall_limit,
        .redirect_protocols = "http,https",
        .on_body = [&sink](const HttpHead& head, std::string_view piece) { sink.receive(head, piece); },
    });
    if (!response) return std::unexpected(response.error());
    if (!is_success(response->head.status)) {
        return std::unexpected("Download request failed with status: " + status_text(response->head.status));
    }
    return sink.take();
}

}  // namespace quelda::update

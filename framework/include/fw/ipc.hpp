#pragma once
// One call from a page to native code, and the means to answer it once from any thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw {

// Objects keep the order their keys were written in: IPC answers have a declared key order.
using json = nlohmann::ordered_json;

// Where a call comes from: pages of the app's own scheme are local, everything else is remote.
struct Origin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::string url;  // the page's URL
};

// Scope values the permission judge admitted for a command: allow and deny lists, each entry a JSON
// object as the scope tables hold it.
struct CommandScopes {
    std::vector<json> allow;
    std::vector<json> deny;
};

class Invoke {
public:
    using Reply = std::function<void(bool ok, json value)>;
    using BinaryReply = std::function<void(std::vector<std::uint8_t> bytes)>;

    Invoke(std::string command, json args, std::string window_label, std::string webview_label,
           Origin origin, Reply reply);

    const std::string& command() const { return command_; }
    const json& args() const { return args_; }
    const std::string& window_label() const { return window_label_; }
    const std::string& webview_label() const { return webview_label_; }
    const Origin& origin() const { return origin_; }
    const CommandScopes& scopes() const { return scopes_; }
    void set_scopes(CommandScopes scopes) { scopes_ = std::move(scopes); }

    // Answer the call. Safe from any thread; only the first answer counts.
    void resolve(json value) const;
    void reject(std::string error) const;
    // Answer with raw bytes: the page receives a Uint8Array, not a JSON list of numbers. Without a
    // binary channel (window-less tests) the bytes arrive as a JSON array. Bytes that cannot be
    // sent (encoding them ran out of memory) reject the call instead.
    void resolve_bytes(std::vector<std::uint8_t> bytes) const;
    // Set by the transport that can carry bytes.
    void set_binary_reply(BinaryReply reply) const;

private:
    std::string command_;
    json args_;
    std::string window_label_;
    std::string webview_label_;
    Origin origin_;
    CommandScopes scopes_;
    std::shared_ptr<struct InvokeReplyOnce> reply_;
};

// The failure's text for a page: its what(), "out of memory" for an allocation failure.
std::string exception_text(const std::exception_ptr& failure);

}  // namespace fw

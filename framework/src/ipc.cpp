/*
 * Invoke carries one command call, its arguments, labels and origin, and answers through an
 * InvokeReplyOnce held by shared pointer, so every copy of an Invoke shares a single answer.
 * Whichever of resolve, reject or resolve_bytes runs first is delivered; later calls are dropped.
 * Bytes go to the binary reply when one is set, otherwise to the JSON reply as an ok value.
 */
#include "fw/ipc.hpp"

#include <atomic>
#include <new>

namespace fw {

struct InvokeReplyOnce {
    Invoke::Reply reply;
    Invoke::BinaryReply binary_reply;
    // The atomic exchange gives exactly one winner when answers arrive from several threads.
    std::atomic<bool> answered = false;

    void answer(bool ok, json value) {
        if (!answered.exchange(true) && reply) reply(ok, std::move(value));
    }
    void answer_bytes(std::vector<std::uint8_t> bytes) {
        if (answered.exchange(true)) return;
        try {
            if (binary_reply) {
                binary_reply(std::move(bytes));
            } else if (reply) {
                reply(true, json(std::move(bytes)));
            }
        } catch (...) {
            // Since answered is already true, this failure report is the only answer the JSON
            // reply can still get.
            if (reply) reply(false, json("the answer could not be sent: " + exception_text(std::current_exception())));
        }
    }
};

std::string exception_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

Invoke::Invoke(std::string command, json args, std::string window_label, std::string webview_label,
               Origin origin, Reply reply)
    : command_(std::move(command)),
      args_(std::move(args)),
      window_label_(std::move(window_label)),
      webview_label_(std::move(webview_label)),
      origin_(std::move(origin)),
      reply_(std::make_shared<InvokeReplyOnce>()) {
    reply_->reply = std::move(reply);
}

void Invoke::resolve(json value) const { reply_->answer(true, std::move(value)); }

void Invoke::reject(std::string error) const { reply_->answer(false, json(std::move(error))); }

void Invoke::resolve_bytes(std::vector<std::uint8_t> bytes) const {
    reply_->answer_bytes(std::move(bytes));
}

void Invoke::set_binary_reply(BinaryReply reply) const { reply_->binary_reply = std::move(reply); }

}  // namespace fw

/*
 * Tracks one drag at a time through GTK's drag-destination signals: motion adopts a new drag,
 * received sorts its URI data into Files or Foreign, and drop switches it to Dropping so the next
 * received delivers the paths and finishes it. leave only marks a pending leave, which
 * settle_leave completes one loop turn later unless a drop or motion has cleared it. finish
 * forgets the current drag but keeps it in finished_, so data it asked for before finishing is
 * still absorbed without an event.
 */
#include "drop_session.hpp"

#include "fw/plugins/drag_drop.hpp"

namespace fw::plugins::detail {

DropSession::Motion DropSession::motion(Drag drag, bool carries_uris) {
    if (!is_current(drag)) {
        // The drag is current again, so the finished mark would wrongly swallow its new data.
        if (finished_ == drag) finished_ = nullptr;
        drag_ = drag;
        kind_ = carries_uris ? Kind::Probing : Kind::Foreign;
        leave_pending_ = false;
        // Only a URI list can hold files, so only then is the data fetched; anything else is
        // Foreign at once.
        return carries_uris ? Motion::FetchFiles : Motion::Pass;
    }
    leave_pending_ = false;
    switch (kind_) {
        case Kind::Foreign:
            return Motion::Pass;
        case Kind::Files:
            return Motion::Over;
        case Kind::Probing:
        case Kind::Dropping:
            return Motion::Wait;
    }
    return Motion::Pass;
}

std::optional<DropSession::Received> DropSession::received(Drag drag, std::vector<std::string> paths) {
    // A late reply for a finished drag is answered as handled, with nothing to send.
    if (drag != nullptr && drag == finished_) return Received{};
    if (!is_current(drag) || kind_ == Kind::Foreign) return std::nullopt;
    if (kind_ == Kind::Files) return Received{};
    if (kind_ == Kind::Dropping) {
        finish();
        return Received{Send{drag_drop_event, {{"paths", std::move(paths)}}}, true};
    }
    // A URI list without files (a dragged link) is the web view's to handle, from the next motion on.
    if (paths.empty()) {
        kind_ = Kind::Foreign;
        return Received{};
    }
    kind_ = Kind::Files;
    // drag-enter goes out once, here; later motions of this drag return Over.
    return Received{Send{drag_enter_event, {{"paths", std::move(paths)}}}, false};
}

bool DropSession::leave(Drag drag) {
    if (!is_current(drag)) return false;
    // A foreign drag sent no drag-enter, so it needs no drag-leave and is forgotten at once.
    if (kind_ == Kind::Foreign) {
        drag_ = nullptr;
        return false;
    }
    leave_pending_ = true;
    return true;
}

std::optional<DropSession::Send> DropSession::settle_leave(Drag drag) {
    // A drop or motion in between clears leave_pending_, so the leave GTK sends before a drop
    // yields nothing here.
    if (!is_current(drag) || !leave_pending_) return std::nullopt;
    bool entered = kind_ == Kind::Files;
    finish();
    if (!entered) return std::nullopt;
    return Send{drag_leave_event, nullptr};
}

bool DropSession::drop(Drag drag) {
    leave_pending_ = false;
    if (!is_current(drag) || kind_ == Kind::Foreign) return false;
    kind_ = Kind::Dropping;
    return true;
}

void DropSession::finish() {
    finished_ = drag_;
    drag_ = nullptr;
    leave_pending_ = false;
}

}  // namespace fw::plugins::detail

#pragma once
// Follows file drags over one web view through GTK's drag-destination signals and says what to do
// at each: which events to send, when to fetch the dragged files, and which drags to leave to the
// web view itself (drags without files, such as text).
//
// GTK announces a leave also right before every drop, so a leave only counts once the turn of the
// main loop has passed without a drop (settle_leave).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw::plugins::detail {

class DropSession {
public:
    using Drag = const void*;  // one drag, as GTK identifies it

    struct Send {
        std::string_view event;
        nlohmann::json payload;
    };

    enum class Motion { Pass, FetchFiles, Wait, Over };
    // The pointer moved over the view; carries_uris: the drag offers a URI list.
    Motion motion(Drag drag, bool carries_uris);

    struct Received {
        std::optional<Send> send;
        bool dropped = false;  // the files were dropped: admit them and finish the drag
    };
    // The drag's URI list arrived as these file paths. Nothing when the data is not this session's.
    std::optional<Received> received(Drag drag, std::vector<std::string> paths);

    // True when the leave is this session's: settle it after the current turn of the loop.
    bool leave(Drag drag);
    std::optional<Send> settle_leave(Drag drag);

    // True when the drop is this session's: fetch the files, received() then completes it.
    bool drop(Drag drag);

private:
    enum class Kind { Probing, Files, Foreign, Dropping };
    bool is_current(Drag drag) const { return drag != nullptr && drag == drag_; }
    void finish();

    Drag drag_ = nullptr;
    Kind kind_ = Kind::Foreign;
    bool leave_pending_ = false;
    // A drag whose files were delivered: data it had asked for earlier is still its own.
    Drag finished_ = nullptr;
};

}  // namespace fw::plugins::detail

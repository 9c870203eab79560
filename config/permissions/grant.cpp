// What the main window's pages are granted: narrow on the program's own concerns, the default
// read-only query sets for the core modules, nothing of the command-execution or updater modules.
#include "quelda/permissions.hpp"
#include "remote_origin.hpp"

namespace quelda {

const Grant& main_window_grant() {
    using fw::json;
    static const Grant grant{
        "main",
        std::string(remote_origin_pattern_text),
        {
            {"core:default", {}},
            {"clipboard-manager:allow-read-text", {}},
            {"clipboard-manager:allow-write-text", {}},
            {"dialog:allow-confirm", {}},
            {"dialog:allow-open", {}},
            {"dialog:allow-save", {}},
            {"fs:allow-read-file", {}},
            {"fs:allow-stat", {}},
            {"opener:default", {}},
            {"opener:allow-open-path",
             {{json{{"path", "$HOME/.quelda"}}, json{{"path", "$HOME/.quelda/logs"}},
               json{{"path", "$HOME/.quelda/logs/**"}}},
              {}}},
            {"process:allow-restart", {}},
        },
    };
    return grant;
}

}  // namespace quelda

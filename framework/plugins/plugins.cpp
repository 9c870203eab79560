#include "fw/plugins.hpp"

namespace fw::plugins {
namespace {

// A plugin that is registered for its place in the order and offers the page no command.
class NamedPlugin final : public Plugin {
public:
    explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }

private:
    std::string name_;
};

}  // namespace

std::unique_ptr<Plugin> shell() { return std::make_unique<NamedPlugin>("shell"); }
std::unique_ptr<Plugin> updater() { return std::make_unique<NamedPlugin>("updater"); }

}  // namespace fw::plugins

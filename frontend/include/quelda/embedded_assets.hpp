#pragma once
// The built front end, compiled into the program as constant data.
#include "fw/embedded_assets.hpp"

namespace quelda {

const fw::EmbeddedAssets& embedded_assets();

}  // namespace quelda

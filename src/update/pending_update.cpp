/*
 * Defines PendingUpdate's destructor where AvailableUpdate is a complete type.
 */
#include "state.hpp"
#include "update/available_update.hpp"

namespace quelda {

PendingUpdate::~PendingUpdate() = default;

}  // namespace quelda

#pragma once
// The --events mode: each message line also carries the message's name, its game event and the event's
// activity line.

#include <memory>

#include "inspector.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/ids.hpp"

namespace tq::inspect {

/// A hook that names each message from `ids`, classifies it and adds "name", "event" (its JSON form, or
/// null) and "line" (its activity line with names from `catalog` in "EN-US", or null).
Inspector::MessageHook events_hook(std::shared_ptr<const tq::data::Ids> ids,
                                   std::shared_ptr<const tq::data::Catalog> catalog);

}  // namespace tq::inspect

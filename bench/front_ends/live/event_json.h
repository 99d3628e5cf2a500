// A timeline entry as the live page is sent it: "kind" (its kind's name),
// "tick", "module", "text" (its timeline line, for display) and the fields
// its kind has, by their names (ForEachField). The page draws from the
// fields; the text it only shows.
#pragma once

#include <nlohmann/json.hpp>

#include "bench/core/event.h"

namespace bench::live {

nlohmann::json EventJson(const TimelineEntry& entry);

}  // namespace bench::live

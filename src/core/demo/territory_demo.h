#pragma once
// Helpers the territory and production demo generators share.
#include <string>

#include "core/demo/demo.h"

namespace jardinor::demo {

// A version-4 UUID drawn from the demo's seeded generator, so that the same
// scale always gives the same store.
std::string demo_id(DemoContext& ctx);
// An instant at 08:00 UTC on a date.
std::string demo_instant(const std::string& date);

}  // namespace jardinor::demo

#include "core/demo/demo.h"

namespace jardinor::demo {

bool add_territory_demo(DemoContext&) { return true; }

}  // namespace jardinor::demo

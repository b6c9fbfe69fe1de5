#include "core/demo/demo.h"

namespace jardinor::demo {

bool add_production_demo(DemoContext&) { return true; }

}  // namespace jardinor::demo

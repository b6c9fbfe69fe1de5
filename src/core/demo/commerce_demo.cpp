#include "core/demo/demo.h"

namespace jardinor::demo {

bool add_commerce_demo(DemoContext&) { return true; }

}  // namespace jardinor::demo

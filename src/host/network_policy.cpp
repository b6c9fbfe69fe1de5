/*
 * Decides which address schemes are acceptable and whether an environment variable may replace a
 * built-in setting.
 */
#include "host/network_policy.h"

#include <cstdlib>

#include "host/update_build_settings.h"

namespace jardinor::host {

bool test_build() { return JARDINOR_TEST_OVERRIDES != 0; }

bool address_allowed(std::string_view address, bool test_build) {
  auto after = [&](std::string_view scheme) {
    return address.size() > scheme.size() && address.substr(0, scheme.size()) == scheme;
  };
  return after("https://") || (test_build && after("http://"));
}

std::optional<std::string> run_time_override(const char* variable, bool test_build) {
  // Returns before the environment is touched.
  if (!test_build) return std::nullopt;
  const char* value = std::getenv(variable);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace jardinor::host

#pragma once
// Which addresses this build may contact, and whether the run-time address
// overrides are read. A release build reaches only the https:// addresses it
// was built with; a test build (JARDINOR_TEST_OVERRIDES at configure time)
// also reads JARDINOR_UPDATE_URLS, JARDINOR_WEATHER_URL and
// JARDINOR_GEOCODING_URL and accepts http://, for servers on 127.0.0.1.
// The decisions take the build setting as a parameter so both kinds of build
// are tested from one.
#include <optional>
#include <string>
#include <string_view>

namespace jardinor::host {

// True when this build was configured with JARDINOR_TEST_OVERRIDES.
bool test_build();

// https:// always; http:// only in a test build. Nothing else.
bool address_allowed(std::string_view address, bool test_build);

// The value of a run-time override: the environment's, in a test build, when
// it is not empty. A release build never reads it.
std::optional<std::string> run_time_override(const char* variable, bool test_build);

}  // namespace jardinor::host

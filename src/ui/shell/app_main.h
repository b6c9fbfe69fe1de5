#pragma once
// The executable's work, kept in the library so tests can drive it.
namespace jardinor::ui {

int run_application(int argc, char** argv);

}  // namespace jardinor::ui

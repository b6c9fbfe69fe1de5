/*
 * Passes the command line to the application and returns its exit code.
 */
#include "ui/shell/app_main.h"

int main(int argc, char** argv) { return jardinor::ui::run_application(argc, argv); }

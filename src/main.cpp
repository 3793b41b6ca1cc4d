/*
 * Program entry point: passes the command line to QuarnelMain and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv) { return QuarnelMain(argc, argv); }

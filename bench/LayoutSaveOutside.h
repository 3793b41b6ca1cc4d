#pragma once
// The child side of the benchmark that watches a layout save from outside: the
// program's windows with a large plan, answering pings on its GUI thread and
// saving when told (bench/LayoutSaveOutsideBench.cpp). Needs the application object.
int RunSaveChild(int argc, char** argv);

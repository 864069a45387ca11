// A tiny library that the loading tests find beside the test program.
extern "C" __attribute__((visibility("default"))) int zv_testlib_answer() { return 42; }
